package org.tolvarin.wrapper.classfile;

import java.io.ByteArrayInputStream;
import java.io.DataInputStream;
import java.io.EOFException;
import java.io.IOException;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.HashSet;
import java.util.List;
import java.util.Objects;
import java.util.Set;

/**
 * What the tool reads of a class file itself, with whichever rewriter runs:
 * the facts that the default {@code serialVersionUID} is computed from, and
 * which methods are compiler intrinsics, and which methods it names (what
 * a library's use is recognised by). Reads the whole structure
 * (constant pool, fields, methods, attributes), so that a truncated or
 * malformed file is refused before anything is rewritten.
 */
public final class ClassInfo {
    private final int major;
    private final int access;
    private final int innerAccess;
    private final String name;
    private final String superName;
    private final List<String> interfaces;
    private final List<Member> fields;
    private final List<Member> methods;
    private final Set<String> intrinsics;
    private final Set<String> methodRefs;

    /**
     * A classInfo of these parts.
     *
     * @param major the class file's major version
     * @param access the class's access flags
     * @param innerAccess its flags in its own InnerClasses entry when it is a nested class, else -1
     * @param name its internal name ({@code a/b/C$D})
     * @param superName its superclass's internal name, or null (java/lang/Object, module-info)
     * @param interfaces the internal names of its interfaces
     * @param fields its fields
     * @param methods its methods
     * @param intrinsics the methods marked as compiler intrinsics, each name + descriptor
     * @param methodRefs the methods its constant pool names (Methodref and InterfaceMethodref), each owner.name
     *                   ({@code com/sun/jna/Native.register}): those it may call
     */
    public ClassInfo(int major, int access, int innerAccess, String name, String superName, List<String> interfaces,
                     List<Member> fields, List<Member> methods, Set<String> intrinsics, Set<String> methodRefs) {
        this.major = major;
        this.access = access;
        this.innerAccess = innerAccess;
        this.name = name;
        this.superName = superName;
        this.interfaces = interfaces;
        this.fields = fields;
        this.methods = methods;
        this.intrinsics = intrinsics;
        this.methodRefs = methodRefs;
    }

    /** @return the class file's major version */
    public int major() {
        return major;
    }

    /** @return the class's access flags */
    public int access() {
        return access;
    }

    /** @return its flags in its own InnerClasses entry when it is a nested class, else -1 */
    public int innerAccess() {
        return innerAccess;
    }

    /** @return its internal name ({@code a/b/C$D}) */
    public String name() {
        return name;
    }

    /** @return its superclass's internal name, or null (java/lang/Object, module-info) */
    public String superName() {
        return superName;
    }

    /** @return the internal names of its interfaces */
    public List<String> interfaces() {
        return interfaces;
    }

    /** @return its fields */
    public List<Member> fields() {
        return fields;
    }

    /** @return its methods */
    public List<Member> methods() {
        return methods;
    }

    /** @return the methods marked as compiler intrinsics, each name + descriptor */
    public Set<String> intrinsics() {
        return intrinsics;
    }

    /** @return the methods its constant pool names, each owner.name ({@code com/sun/jna/Native.register}) */
    public Set<String> methodRefs() {
        return methodRefs;
    }

    /**
     * The annotations that mark a method as a compiler intrinsic (JDK 16 on,
     * and JDK 9 to 15): renamed, such a method would lose its intrinsic.
     */
    static final Set<String> INTRINSIC = Collections.unmodifiableSet(new HashSet<>(Arrays.asList(
        "Ljdk/internal/vm/annotation/IntrinsicCandidate;", "Ljdk/internal/HotSpotIntrinsicCandidate;")));
    /** The access flag of an enum class (JVMS 4.1: ACC_ENUM), which java.lang.reflect.Modifier does not name. */
    static final int ACC_ENUM = 0x4000;

    /**
     * Whether the class declares its own {@code static long serialVersionUID}.
     *
     * @return whether it does
     */
    public boolean declaresSerialVersionUid() {
        for (Member f : fields) {
            if (f.name().equals("serialVersionUID") && f.descriptor().equals("J") && Modifier.isStatic(f.access())) {
                return true;
            }
        }
        return false;
    }

    /**
     * Whether it is a record or an enum (or an enum constant's body), whose
     * serialVersionUID is 0 unless it declares one.
     *
     * @return whether it is
     */
    public boolean isRecordOrEnum() {
        return (access & ACC_ENUM) != 0 || "java/lang/Record".equals(superName) || "java/lang/Enum".equals(superName);
    }

    /**
     * Whether it may be Serializable, as far as its class file tells: not
     * where it extends Object and implements no interface, since then no
     * supertype of it is.
     *
     * @return whether it may be
     */
    public boolean mayBeSerializable() {
        return !"java/lang/Object".equals(superName) || !interfaces.isEmpty();
    }

    /**
     * The names of its fields.
     *
     * @return the names, in the class file's order
     */
    public List<String> fieldNames() {
        List<String> names = new ArrayList<>(fields.size());
        for (Member field : fields) names.add(field.name());
        return names;
    }

    /**
     * Reads a class file.
     *
     * @param bytes the class file
     * @return its facts
     * @throws Malformed when it is not a whole, well-formed class file
     */
    public static ClassInfo read(byte[] bytes) throws Malformed {
        try {
            return new Reading(bytes).read();
        } catch (EOFException e) {
            throw new Malformed("truncated class file (" + bytes.length + " bytes)");
        } catch (IOException e) {
            throw new Malformed(e.toString());
        }
    }

    /**
     * One read of a class file, front to back, straight from its bytes: at
     * load time this runs in the interpreter, where a stream's calls a byte
     * and a decoder's loops a character cost more than all the rest. Reads
     * as a DataInputStream would: past the end (or an attribute's end, while
     * its table is read) is an EOFException, a text is modified UTF-8.
     */
    private static final class Reading {
        private final byte[] b;
        private int at, end;
        private Object[] pool;
        private String name;
        private int innerAccess = -1;

        Reading(byte[] b) {
            this.b = b;
            end = b.length;
        }

        ClassInfo read() throws IOException, Malformed {
            if (u4() != 0xCAFEBABE) throw new Malformed("not a class file (no CAFEBABE)");
            u2();
            int major = u2();
            pool = readPool();
            int access = u2();
            name = className(u2());
            int superIndex = u2();
            String superName = superIndex == 0 ? null : className(superIndex);
            List<String> interfaces = new ArrayList<>();
            for (int i = u2(); i > 0; --i) interfaces.add(className(u2()));
            Set<String> intrinsics = new HashSet<>();
            List<Member> fields = readMembers(null), methods = readMembers(intrinsics);
            skipAttributes(true);
            if (at != end) throw new Malformed("bytes after the end of the class");
            return new ClassInfo(major, access, innerAccess, name, superName, interfaces, fields, methods, intrinsics,
                                 methodRefs());
        }

        private int u1() throws EOFException {
            if (at >= end) throw new EOFException();
            return b[at++] & 0xff;
        }

        private int u2() throws EOFException {
            if (at + 2 > end) throw new EOFException();
            int value = (b[at] & 0xff) << 8 | (b[at + 1] & 0xff);
            at += 2;
            return value;
        }

        private int u4() throws EOFException {
            return u2() << 16 | u2();
        }

        private void skip(int count) throws EOFException {
            if (count > end - at) throw new EOFException();
            at += count;
        }

        /** A text constant: its length, then modified UTF-8, which for ASCII is ASCII. */
        private String utf8Constant() throws IOException {
            int length = u2(), start = at;
            skip(length);
            String ascii = ConstantPool.ascii(b, start, length);
            if (ascii != null) return ascii;
            // The rare text beyond ASCII: the JDK's decoder, and its word on a malformed one.
            return new DataInputStream(new ByteArrayInputStream(b, start - 2, length + 2)).readUTF();
        }

        private Object[] readPool() throws IOException, Malformed {
            int count = u2();
            Object[] entries = new Object[count];
            for (int i = 1; i < count; ++i) {
                int tag = u1();
                if (tag == ConstantPool.UTF8) {
                    entries[i] = utf8Constant();
                } else if (ConstantPool.isIndex(tag)) {
                    entries[i] = new int[] {tag, u2()};
                } else if (ConstantPool.isPair(tag)) {
                    entries[i] = new int[] {tag, u2(), u2()};
                } else if (ConstantPool.fixedSize(tag) > 0) {
                    skip(ConstantPool.fixedSize(tag));
                    if (ConstantPool.isWide(tag)) ++i;
                } else {
                    throw new Malformed("unknown constant pool tag " + tag + " at entry " + i);
                }
            }
            return entries;
        }

        private List<Member> readMembers(Set<String> intrinsics) throws IOException, Malformed {
            int count = u2();
            List<Member> members = new ArrayList<>(count);
            for (int i = count; i > 0; --i) {
                Member member = new Member(u2(), utf8(u2()), utf8(u2()));
                members.add(member);
                if (skipAttributes(false) && intrinsics != null) intrinsics.add(member.name() + member.descriptor());
            }
            return members;
        }

        private Set<String> methodRefs() throws Malformed {
            // Sized as for a pool of references alone, each text made at its length: nothing grows in the interpreter.
            Set<String> refs = new HashSet<>(pool.length / 3);
            for (Object entry : pool) {
                if (!(entry instanceof int[])) continue;
                int[] ref = (int[]) entry;
                if (ref[0] != ConstantPool.METHODREF && ref[0] != ConstantPool.INTERFACE_METHODREF) continue;
                String owner = className(ref[1]), method = utf8(nameAndType(ref[2])[1]);
                refs.add(new StringBuilder(owner.length() + 1 + method.length()).append(owner).append('.').append(method)
                    .toString());
            }
            return refs;
        }

        private int[] nameAndType(int index) throws Malformed {
            Object entry = index <= 0 || index >= pool.length ? null : pool[index];
            if (!(entry instanceof int[]) || ((int[]) entry)[0] != ConstantPool.NAME_AND_TYPE) {
                throw new Malformed("constant pool entry " + index + " is no name and type");
            }
            return (int[]) entry;
        }

        private String utf8(int index) throws Malformed {
            if (index <= 0 || index >= pool.length || !(pool[index] instanceof String)) {
                throw new Malformed("constant pool entry " + index + " is no text");
            }
            return (String) pool[index];
        }

        private String className(int index) throws Malformed {
            if (index <= 0 || index >= pool.length || !(pool[index] instanceof int[])
                || ((int[]) pool[index])[0] != ConstantPool.CLASS) {
                throw new Malformed("constant pool entry " + index + " is no class");
            }
            return utf8(((int[]) pool[index])[1]);
        }

        /**
         * Skips a table of attributes, but reads a class's InnerClasses (for
         * its own flags) and the annotations of a member: whether they mark
         * an intrinsic.
         */
        private boolean skipAttributes(boolean ofClass) throws IOException, Malformed {
            boolean intrinsic = false;
            for (int i = u2(); i > 0; --i) {
                String attribute = utf8(u2());
                int length = u4();
                if (length < 0) throw new Malformed("attribute " + attribute + " of negative length");
                boolean inner = ofClass && attribute.equals("InnerClasses");
                boolean annotations = attribute.equals("RuntimeVisibleAnnotations");
                int start = at;
                skip(length);  // code above all: skipped, not read
                if (!inner && !annotations) continue;
                // The table read where it lies, within its attribute: what runs past it is truncated.
                int fileEnd = end;
                at = start;
                end = start + length;
                if (inner) readInnerClasses();
                if (annotations) intrinsic |= marksAnIntrinsic();
                at = end;
                end = fileEnd;
            }
            return intrinsic;
        }

        private void readInnerClasses() throws IOException, Malformed {
            for (int c = u2(); c > 0; --c) {
                int inner = u2();
                u2();
                u2();
                int flags = u2();
                if (inner != 0 && className(inner).equals(name)) innerAccess = flags;
            }
        }

        private boolean marksAnIntrinsic() throws IOException, Malformed {
            boolean intrinsic = false;
            for (int a = u2(); a > 0; --a) {
                intrinsic |= INTRINSIC.contains(utf8(u2()));
                skipPairs();
            }
            return intrinsic;
        }

        private void skipPairs() throws IOException, Malformed {
            for (int pairs = u2(); pairs > 0; --pairs) {
                u2();
                skipValue();
            }
        }

        private void skipValue() throws IOException, Malformed {
            int tag = u1();
            switch (tag) {
                case 'B': case 'C': case 'D': case 'F': case 'I': case 'J': case 'S': case 'Z': case 's': case 'c':
                    u2();
                    break;
                case 'e':
                    u4();
                    break;
                case '@':
                    u2();
                    skipPairs();
                    break;
                case '[':
                    for (int values = u2(); values > 0; --values) skipValue();
                    break;
                default:
                    throw new Malformed("unknown annotation element tag " + tag);
            }
        }
    }

    @Override
    public boolean equals(Object o) {
        if (!(o instanceof ClassInfo)) return false;
        ClassInfo other = (ClassInfo) o;
        return major == other.major && access == other.access && innerAccess == other.innerAccess
               && Objects.equals(name, other.name) && Objects.equals(superName, other.superName)
               && Objects.equals(interfaces, other.interfaces) && Objects.equals(fields, other.fields)
               && Objects.equals(methods, other.methods) && Objects.equals(intrinsics, other.intrinsics)
               && Objects.equals(methodRefs, other.methodRefs);
    }

    @Override
    public int hashCode() {
        return Objects.hash(major, access, innerAccess, name, superName, interfaces, fields, methods, intrinsics,
                            methodRefs);
    }

    @Override
    public String toString() {
        return "ClassInfo[major=" + major + ", access=" + access + ", innerAccess=" + innerAccess + ", name=" + name
               + ", superName=" + superName + ", interfaces=" + interfaces + ", fields=" + fields
               + ", methods=" + methods + ", intrinsics=" + intrinsics + ", methodRefs=" + methodRefs + "]";
    }
}
