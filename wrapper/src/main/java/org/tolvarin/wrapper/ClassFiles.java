package org.tolvarin.wrapper;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.EOFException;
import java.io.IOException;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collection;
import java.util.Comparator;
import java.util.HashSet;
import java.util.List;
import java.util.Set;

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
        /** The methods marked as compiler intrinsics, each name + descriptor: never wrapped. */
        final Set<String> intrinsics = new HashSet<>();

        boolean declaresSerialVersionUid() {
            for (Member f : fields) {
                if (f.name().equals("serialVersionUID") && f.descriptor().equals("J") && (f.access() & 0x0008) != 0) {
                    return true;
                }
            }
            return false;
        }

        List<String> fieldNames() {
            List<String> names = new ArrayList<>(fields.size());
            for (Member field : fields) names.add(field.name());
            return names;
        }

        /** Whether it has a native to wrap: not renamed yet, not an intrinsic. */
        boolean hasNativesToWrap() {
            for (Member m : methods) {
                if (Wrap.wraps(m.access(), m.name(), m.descriptor(), intrinsics)) return true;
            }
            return false;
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
                    Member member = new Member(in.readUnsignedShort(), utf8(pool, in.readUnsignedShort()),
                                               utf8(pool, in.readUnsignedShort()));
                    members.add(member);
                    if (skipAttributes(in, pool, null) && members == info.methods) {
                        info.intrinsics.add(member.name() + member.descriptor());
                    }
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

    /**
     * The annotations that mark a method as a compiler intrinsic (JDK 16 on,
     * and JDK 9 to 15): renamed, such a method would lose its intrinsic.
     */
    static final Set<String> INTRINSIC = Set.of("Ljdk/internal/vm/annotation/IntrinsicCandidate;",
                                                "Ljdk/internal/HotSpotIntrinsicCandidate;");

    /**
     * Skips a table of attributes; the class's InnerClasses gives its own
     * nested flags. Returns whether the annotations visible at run time mark
     * a compiler intrinsic.
     */
    private static boolean skipAttributes(DataInputStream in, Object[] pool, Info of) throws IOException, Malformed {
        boolean intrinsic = false;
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
            if (name.equals("RuntimeVisibleAnnotations")) {
                DataInputStream table = new DataInputStream(new ByteArrayInputStream(body));
                for (int a = table.readUnsignedShort(); a > 0; --a) {
                    intrinsic |= INTRINSIC.contains(utf8(pool, table.readUnsignedShort()));
                    skipPairs(table);
                }
            }
        }
        return intrinsic;
    }

    /** Skips an annotation's element-value pairs (JVMS 4.7.16). */
    private static void skipPairs(DataInputStream in) throws IOException, Malformed {
        for (int pairs = in.readUnsignedShort(); pairs > 0; --pairs) {
            in.readUnsignedShort();
            skipValue(in);
        }
    }

    private static void skipValue(DataInputStream in) throws IOException, Malformed {
        int tag = in.readUnsignedByte();
        switch (tag) {
            case 'B', 'C', 'D', 'F', 'I', 'J', 'S', 'Z', 's', 'c' -> in.readUnsignedShort();
            case 'e' -> in.readInt();
            case '@' -> {
                in.readUnsignedShort();
                skipPairs(in);
            }
            case '[' -> {
                for (int values = in.readUnsignedShort(); values > 0; --values) skipValue(in);
            }
            default -> throw new Malformed("unknown annotation element tag " + tag);
        }
    }

    /**
     * Whether a class file declares a native method, read as quickly as it
     * can be (no texts made, nothing kept): for the classes that a program
     * loads, of which few have natives. A file it cannot read counts as
     * having none, since the VM will refuse it anyway.
     */
    static boolean declaresNatives(byte[] b) {
        try {
            if (b.length < 10 || (b[0] & 0xff) != 0xCA || (b[1] & 0xff) != 0xFE) return false;
            int count = u2(b, 8), at = 10;
            for (int i = 1; i < count; ++i) {
                int tag = b[at] & 0xff;
                switch (tag) {
                    case 1 -> at += 3 + u2(b, at + 1);
                    case 7, 8, 16, 19, 20 -> at += 3;
                    case 15 -> at += 4;
                    case 3, 4, 9, 10, 11, 12, 17, 18 -> at += 5;
                    case 5, 6 -> {
                        at += 9;
                        ++i;
                    }
                    default -> {
                        return false;
                    }
                }
            }
            at += 6;
            at += 2 + 2 * u2(b, at);  // interfaces
            int fields = u2(b, at);
            at += 2;
            for (int i = 0; i < fields; ++i) at = skipMember(b, at);
            int methods = u2(b, at);
            at += 2;
            for (int i = 0; i < methods; ++i) {
                if ((u2(b, at) & 0x0100) != 0) return true;
                at = skipMember(b, at);
            }
            return false;
        } catch (ArrayIndexOutOfBoundsException e) {
            return false;
        }
    }

    private static int u2(byte[] b, int at) {
        return (b[at] & 0xff) << 8 | (b[at + 1] & 0xff);
    }

    /** The offset after a field or method that starts at `at`. */
    private static int skipMember(byte[] b, int at) {
        int attributes = u2(b, at + 6);
        at += 8;
        for (int i = 0; i < attributes; ++i) {
            int length = u2(b, at + 2) << 16 | u2(b, at + 4);
            if (length < 0) throw new ArrayIndexOutOfBoundsException(length);
            at += 6 + length;
        }
        return at;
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
            boolean taken = false;
            for (String name : names) taken |= name.startsWith(candidate);
            if (!taken) return unused;
            unused += "$";
        }
    }

    // The orders of members in the hash, as classes, not lambdas, whose first
    // use costs start-up time (the tool as a Java agent computes this).
    private static final Comparator<Member> BY_NAME = new Comparator<Member>() {
        @Override
        public int compare(Member a, Member b) {
            return a.name().compareTo(b.name());
        }
    };
    private static final Comparator<Member> BY_DESCRIPTOR = new Comparator<Member>() {
        @Override
        public int compare(Member a, Member b) {
            return a.descriptor().compareTo(b.descriptor());
        }
    };
    private static final Comparator<Member> BY_NAME_AND_DESCRIPTOR = new Comparator<Member>() {
        @Override
        public int compare(Member a, Member b) {
            int byName = a.name().compareTo(b.name());
            return byName != 0 ? byName : a.descriptor().compareTo(b.descriptor());
        }
    };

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
            List<Member> declared = new ArrayList<>(), constructors = new ArrayList<>();
            boolean initializer = false;
            for (Member m : info.methods) {
                if (m.name().equals("<init>")) {
                    constructors.add(m);
                } else if (m.name().equals("<clinit>")) {
                    initializer = true;
                } else {
                    declared.add(m);
                }
            }
            if ((classMods & isInterface) != 0) {
                classMods = declared.isEmpty() ? classMods & ~isAbstract : classMods | isAbstract;
            }
            out.writeInt(classMods);

            String[] interfaces = new String[info.interfaces.size()];
            for (int i = 0; i < interfaces.length; ++i) interfaces[i] = info.interfaces.get(i).replace('/', '.');
            Arrays.sort(interfaces);
            for (String name : interfaces) out.writeUTF(name);

            List<Member> fields = new ArrayList<>(info.fields);
            fields.sort(BY_NAME);
            for (Member field : fields) {
                int mods = field.access()
                           & (isPublic | isPrivate | isProtected | isStatic | isFinal | isVolatile | isTransient);
                if ((mods & isPrivate) == 0 || (mods & (isStatic | isTransient)) == 0) {
                    out.writeUTF(field.name());
                    out.writeInt(mods);
                    out.writeUTF(field.descriptor());
                }
            }

            if (initializer) {
                out.writeUTF("<clinit>");
                out.writeInt(isStatic);
                out.writeUTF("()V");
            }

            final int methodMask = isPublic | isPrivate | isProtected | isStatic | isFinal | isSynchronized
                                   | isNative | isAbstract | isStrict;
            constructors.sort(BY_DESCRIPTOR);
            for (Member constructor : constructors) {
                int mods = constructor.access() & methodMask;
                if ((mods & isPrivate) == 0) {
                    out.writeUTF("<init>");
                    out.writeInt(mods);
                    out.writeUTF(constructor.descriptor().replace('/', '.'));
                }
            }

            declared.sort(BY_NAME_AND_DESCRIPTOR);
            for (Member method : declared) {
                int mods = method.access() & methodMask;
                if ((mods & isPrivate) == 0) {
                    out.writeUTF(method.name());
                    out.writeInt(mods);
                    out.writeUTF(method.descriptor().replace('/', '.'));
                }
            }
            out.flush();

            byte[] hash = sha1(bytes.toByteArray());
            long uid = 0;
            for (int i = Math.min(hash.length, 8) - 1; i >= 0; i--) uid = (uid << 8) | (hash[i] & 0xFF);
            return uid;
        } catch (IOException e) {
            throw new IllegalStateException(e);
        }
    }

    /**
     * The SHA-1 digest (FIPS 180-4) that serialization hashes with: the tool's
     * own, since java.security's digests load classes (providers, and on
     * some releases NIO) that a program run with the tool as a Java agent
     * may want wrapped.
     */
    static byte[] sha1(byte[] message) {
        int blocks = (message.length + 8) / 64 + 1;
        byte[] padded = Arrays.copyOf(message, blocks * 64);
        padded[message.length] = (byte) 0x80;
        long bits = (long) message.length * 8;
        for (int i = 0; i < 8; ++i) padded[padded.length - 1 - i] = (byte) (bits >>> (8 * i));
        int[] h = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
        int[] w = new int[80];
        for (int block = 0; block < blocks; ++block) {
            for (int t = 0; t < 16; ++t) {
                int at = block * 64 + t * 4;
                w[t] = (padded[at] & 0xff) << 24 | (padded[at + 1] & 0xff) << 16 | (padded[at + 2] & 0xff) << 8
                       | (padded[at + 3] & 0xff);
            }
            for (int t = 16; t < 80; ++t) w[t] = Integer.rotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
            int a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
            for (int t = 0; t < 80; ++t) {
                int f = t < 20 ? ((b & c) | (~b & d)) + 0x5A827999
                      : t < 40 ? (b ^ c ^ d) + 0x6ED9EBA1
                      : t < 60 ? ((b & c) | (b & d) | (c & d)) + 0x8F1BBCDC
                      : (b ^ c ^ d) + 0xCA62C1D6;
                int next = Integer.rotateLeft(a, 5) + f + e + w[t];
                e = d;
                d = c;
                c = Integer.rotateLeft(b, 30);
                b = a;
                a = next;
            }
            h[0] += a;
            h[1] += b;
            h[2] += c;
            h[3] += d;
            h[4] += e;
        }
        byte[] digest = new byte[20];
        for (int i = 0; i < 20; ++i) digest[i] = (byte) (h[i / 4] >>> (24 - 8 * (i % 4)));
        return digest;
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
