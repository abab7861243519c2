package org.tolvarin.wrapper;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.EOFException;
import java.io.IOException;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collection;
import java.util.Comparator;
import java.util.List;

/**
 * What the tool reads of a class file itself, with whichever rewriter runs:
 * the facts that the default {@code serialVersionUID} is computed from, and
 * the class file of the hook moved into another package. Reads the whole
 * structure (constant pool, fields, methods, attributes), so that a
 * truncated or malformed file is refused before anything is rewritten.
 */
final class ClassFiles {
    private ClassFiles() {}

    /** A class file that cannot be read, with what is wrong. */
    static final class Malformed extends Exception {
        private static final long serialVersionUID = 1L;

        Malformed(String message) {
            super(message);
        }
    }

    /** A field or method: flags, name, descriptor. */
    record Member(int access, String name, String descriptor) {}

    /** The class's own facts. */
    static final class Info {
        int major;
        int access;
        int innerAccess = -1;  // from its InnerClasses entry, when it is a nested class
        String name;           // internal name, a/b/C$D
        final List<String> interfaces = new ArrayList<>();
        final List<Member> fields = new ArrayList<>();
        final List<Member> methods = new ArrayList<>();

        boolean declaresSerialVersionUid() {
            return fields.stream().anyMatch(f -> f.name().equals("serialVersionUID") && f.descriptor().equals("J")
                                                 && (f.access() & 0x0008) != 0);
        }

        boolean hasNatives() {
            return methods.stream().anyMatch(m -> (m.access() & 0x0100) != 0);
        }
    }

    static Info read(byte[] bytes) throws Malformed {
        try {
            DataInputStream in = new DataInputStream(new ByteArrayInputStream(bytes));
            if (in.readInt() != 0xCAFEBABE) throw new Malformed("not a class file (no CAFEBABE)");
            Info info = new Info();
            in.readUnsignedShort();
            info.major = in.readUnsignedShort();
            Object[] pool = readPool(in);
            info.access = in.readUnsignedShort();
            info.name = className(pool, in.readUnsignedShort());
            in.readUnsignedShort();  // super class
            int interfaces = in.readUnsignedShort();
            for (int i = 0; i < interfaces; ++i) info.interfaces.add(className(pool, in.readUnsignedShort()));
            for (List<Member> members : List.of(info.fields, info.methods)) {
                int count = in.readUnsignedShort();
                for (int i = 0; i < count; ++i) {
                    members.add(new Member(in.readUnsignedShort(), utf8(pool, in.readUnsignedShort()),
                                           utf8(pool, in.readUnsignedShort())));
                    skipAttributes(in, pool, null);
                }
            }
            skipAttributes(in, pool, info);
            if (in.read() != -1) throw new Malformed("bytes after the end of the class");
            return info;
        } catch (EOFException e) {
            throw new Malformed("truncated class file (" + bytes.length + " bytes)");
        } catch (IOException e) {
            throw new Malformed(e.toString());
        }
    }

    private static Object[] readPool(DataInputStream in) throws IOException, Malformed {
        int count = in.readUnsignedShort();
        Object[] pool = new Object[count];
        for (int i = 1; i < count; ++i) {
            int tag = in.readUnsignedByte();
            switch (tag) {
                case 1 -> pool[i] = in.readUTF();
                case 7, 8, 16, 19, 20 -> pool[i] = new int[] {tag, in.readUnsignedShort()};
                case 3, 4 -> in.readInt();
                case 5, 6 -> {
                    in.readLong();
                    ++i;  // takes two entries
                }
                case 9, 10, 11, 12, 17, 18 -> in.readInt();
                case 15 -> {
                    in.readUnsignedByte();
                    in.readUnsignedShort();
                }
                default -> throw new Malformed("unknown constant pool tag " + tag + " at entry " + i);
            }
        }
        return pool;
    }

    private static String utf8(Object[] pool, int index) throws Malformed {
        if (index <= 0 || index >= pool.length || !(pool[index] instanceof String text)) {
            throw new Malformed("constant pool entry " + index + " is no text");
        }
        return text;
    }

    private static String className(Object[] pool, int index) throws Malformed {
        if (index <= 0 || index >= pool.length || !(pool[index] instanceof int[] entry) || entry[0] != 7) {
            throw new Malformed("constant pool entry " + index + " is no class");
        }
        return utf8(pool, entry[1]);
    }

    /** Skips a table of attributes; the class's InnerClasses gives its own nested flags. */
    private static void skipAttributes(DataInputStream in, Object[] pool, Info of) throws IOException, Malformed {
        int count = in.readUnsignedShort();
        for (int i = 0; i < count; ++i) {
            String name = utf8(pool, in.readUnsignedShort());
            int length = in.readInt();
            if (length < 0) throw new Malformed("attribute " + name + " of negative length");
            byte[] body = in.readNBytes(length);
            if (body.length != length) throw new EOFException();
            if (of != null && name.equals("InnerClasses")) {
                DataInputStream table = new DataInputStream(new ByteArrayInputStream(body));
                int classes = table.readUnsignedShort();
                for (int c = 0; c < classes; ++c) {
                    int inner = table.readUnsignedShort();
                    table.readUnsignedShort();
                    table.readUnsignedShort();
                    int flags = table.readUnsignedShort();
                    if (inner != 0 && className(pool, inner).equals(of.name)) of.innerAccess = flags;
                }
            }
        }
    }

    /** The most a constant pool text holds: 65,535 bytes of modified UTF-8. */
    static final int TEXT_LIMIT = 0xFFFF;

    /**
     * `text` cut into pieces that each fit a constant pool text, for a class
     * to join again with String.concat: one piece, but for a very long text.
     */
    static List<String> constantPieces(String text) {
        List<String> pieces = new ArrayList<>();
        int start = 0, bytes = 0;
        for (int i = 0; i < text.length(); ++i) {
            char c = text.charAt(i);
            int size = c != 0 && c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
            if (bytes + size > TEXT_LIMIT) {
                pieces.add(text.substring(start, i));
                start = i;
                bytes = 0;
            }
            bytes += size;
        }
        pieces.add(text.substring(start));
        return pieces;
    }

    /**
     * A stem for names the tool adds to a class: {@code stem}, with as many
     * {@code $} appended as it takes for no name of {@code names} (the
     * class's own) to start with it, so that stem + anything is a new name.
     */
    static String unusedStem(String stem, Collection<String> names) {
        String unused = stem;
        for (;;) {
            String candidate = unused;
            if (names.stream().noneMatch(name -> name.startsWith(candidate))) return unused;
            unused += "$";
        }
    }

    /**
     * The serialVersionUID that serialization computes for a class that
     * declares none (Java Object Serialization Specification, 4.6), from the
     * class file alone, as java.io.ObjectStreamClass computes it from the
     * loaded class.
     */
    static long defaultSerialVersionUid(Info info) {
        try {
            ByteArrayOutputStream bytes = new ByteArrayOutputStream();
            DataOutputStream out = new DataOutputStream(bytes);
            out.writeUTF(info.name.replace('/', '.'));

            final int isPublic = 0x0001, isPrivate = 0x0002, isProtected = 0x0004, isStatic = 0x0008;
            final int isFinal = 0x0010, isSynchronized = 0x0020, isVolatile = 0x0040, isTransient = 0x0080;
            final int isNative = 0x0100, isInterface = 0x0200, isAbstract = 0x0400, isStrict = 0x0800;
            // Class.getModifiers(): a nested class's flags are its InnerClasses entry's.
            int modifiers = info.innerAccess >= 0 ? info.innerAccess : info.access;
            int classMods = modifiers & (isPublic | isFinal | isInterface | isAbstract);
            List<Member> declared = info.methods.stream()
                .filter(m -> !m.name().equals("<init>") && !m.name().equals("<clinit>")).toList();
            if ((classMods & isInterface) != 0) {
                classMods = declared.isEmpty() ? classMods & ~isAbstract : classMods | isAbstract;
            }
            out.writeInt(classMods);

            String[] interfaces = info.interfaces.stream().map(i -> i.replace('/', '.')).toArray(String[]::new);
            Arrays.sort(interfaces);
            for (String name : interfaces) out.writeUTF(name);

            List<Member> fields = new ArrayList<>(info.fields);
            fields.sort(Comparator.comparing(Member::name));
            for (Member field : fields) {
                int mods = field.access()
                           & (isPublic | isPrivate | isProtected | isStatic | isFinal | isVolatile | isTransient);
                if ((mods & isPrivate) == 0 || (mods & (isStatic | isTransient)) == 0) {
                    out.writeUTF(field.name());
                    out.writeInt(mods);
                    out.writeUTF(field.descriptor());
                }
            }

            if (info.methods.stream().anyMatch(m -> m.name().equals("<clinit>"))) {
                out.writeUTF("<clinit>");
                out.writeInt(isStatic);
                out.writeUTF("()V");
            }

            final int methodMask = isPublic | isPrivate | isProtected | isStatic | isFinal | isSynchronized
                                   | isNative | isAbstract | isStrict;
            List<Member> constructors = new ArrayList<>(info.methods.stream()
                .filter(m -> m.name().equals("<init>")).toList());
            constructors.sort(Comparator.comparing(Member::descriptor));
            for (Member constructor : constructors) {
                int mods = constructor.access() & methodMask;
                if ((mods & isPrivate) == 0) {
                    out.writeUTF("<init>");
                    out.writeInt(mods);
                    out.writeUTF(constructor.descriptor().replace('/', '.'));
                }
            }

            List<Member> methods = new ArrayList<>(declared);
            methods.sort(Comparator.comparing(Member::name).thenComparing(Member::descriptor));
            for (Member method : methods) {
                int mods = method.access() & methodMask;
                if ((mods & isPrivate) == 0) {
                    out.writeUTF(method.name());
                    out.writeInt(mods);
                    out.writeUTF(method.descriptor().replace('/', '.'));
                }
            }
            out.flush();

            byte[] hash = MessageDigest.getInstance("SHA").digest(bytes.toByteArray());
            long uid = 0;
            for (int i = Math.min(hash.length, 8) - 1; i >= 0; i--) uid = (uid << 8) | (hash[i] & 0xFF);
            return uid;
        } catch (IOException | NoSuchAlgorithmException e) {
            throw new IllegalStateException(e);
        }
    }

    /**
     * The class file with every occurrence of the internal name `from` in its
     * texts (its own name, descriptors, signatures) replaced by `to`: the
     * hook, moved into the package of the classes that call it, and written
     * at the class file version `major` (the tool's own are Java 8 class
     * files, which run at any later version). The constant pool keeps its
     * indices, so the rest of the file stays as it is.
     */
    static byte[] relocate(byte[] bytes, String from, String to, int major) {
        try {
            DataInputStream in = new DataInputStream(new ByteArrayInputStream(bytes));
            ByteArrayOutputStream buffer = new ByteArrayOutputStream();
            DataOutputStream out = new DataOutputStream(buffer);
            out.writeInt(in.readInt());
            in.readInt();
            out.writeShort(0);
            out.writeShort(major);
            int count = in.readUnsignedShort();
            out.writeShort(count);
            for (int i = 1; i < count; ++i) {
                int tag = in.readUnsignedByte();
                out.writeByte(tag);
                int size;
                switch (tag) {
                    case 1 -> {
                        out.writeUTF(in.readUTF().replace(from, to));
                        continue;
                    }
                    case 7, 8, 16, 19, 20 -> size = 2;
                    case 15 -> size = 3;
                    case 3, 4, 9, 10, 11, 12, 17, 18 -> size = 4;
                    case 5, 6 -> {
                        size = 8;
                        ++i;
                    }
                    default -> throw new IllegalStateException("the hook's class file has constant tag " + tag);
                }
                out.write(in.readNBytes(size));
            }
            out.write(in.readAllBytes());
            return buffer.toByteArray();
        } catch (IOException e) {
            throw new IllegalStateException(e);
        }
    }
}
