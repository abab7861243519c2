package org.tolvarin.wrapper.rewrite;

import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.List;

import org.tolvarin.wrapper.classfile.ClassFileVersion;
import org.tolvarin.wrapper.classfile.ClassInfo;
import org.tolvarin.wrapper.classfile.ConstantPool;
import org.tolvarin.wrapper.rewrite.ClassLayout.Refused;

/**
 * The tool's own class-file writer: {@link Rewriters} says what it writes.
 * The class is read once, for where its parts lie ({@link ClassLayout});
 * its constants keep their indices and the new ones follow them; each
 * native is renamed in place (a new name, its declarations as they were);
 * the fields and the wrappers are appended, written from fixed shapes with
 * their stack map frames ({@link WrapperCode}); the static initializer gets
 * the counters' set-up in front of its own code, whose offsets move by as
 * much ({@link InitializerPrologue}), or a class without one gets one. All
 * else of the class is copied byte for byte, its code above all, which is
 * never parsed but for the static initializer's tables.
 */
final class WrappingWriter implements Rewriter {
    /** Since this version (Java 5) a synthetic member has the flag; before, an attribute. */
    private static final int SYNTHETIC_FLAG = 49;

    @Override
    public int newestMajor() {
        return Rewriters.newestMajor();
    }

    @Override
    public Rewritten rewrite(byte[] classFile, ClassInfo info, WrapPlan plan) {
        ClassLayout layout = ClassLayout.of(classFile);
        List<Native> natives = new ArrayList<>();
        for (ClassLayout.Method m : layout.methodSpans) {
            if ((m.access & Protocol.ACC_NATIVE) == 0) continue;
            String name = layout.text(m.name), descriptor = layout.text(m.descriptor);
            if (plan.wraps(m.access, name, descriptor)) natives.add(new Native(m, name, descriptor, natives.size()));
        }
        if (natives.isEmpty()) return new Rewritten(classFile, 0);
        return new Rewritten(new Edit(layout, info, plan, natives).write(), natives.size());
    }

    /** A native to wrap: where it lies, its name and descriptor, its index among the class's wrapped natives. */
    static final class Native {
        final ClassLayout.Method span;
        final String name, descriptor;
        final int index;
        int renamed;  // the constant of its new name

        Native(ClassLayout.Method span, String name, String descriptor, int index) {
            this.span = span;
            this.name = name;
            this.descriptor = descriptor;
            this.index = index;
        }

        boolean isStatic() {
            return (span.access & Modifier.STATIC) != 0;
        }
    }

    /** One class's rewrite: its parts written in the class file's order, the new constants beside. */
    private static final class Edit {
        private final ClassLayout layout;
        private final byte[] b;
        private final WrapPlan plan;
        private final HookKind kind;
        private final String owner;
        private final List<Native> natives;
        private final NewConstants pool;
        final int code, stackMapTable, counters, recording;

        Edit(ClassLayout layout, ClassInfo info, WrapPlan plan, List<Native> natives) {
            this.layout = layout;
            this.b = layout.bytes;
            this.plan = plan;
            this.kind = plan.hookKind();
            this.owner = info.name();
            this.natives = natives;
            pool = new NewConstants(layout.constants.length, expectedBytes(natives), 16 + 2 * natives.size());
            code = pool.utf8("Code");
            stackMapTable = pool.utf8("StackMapTable");
            counters = pool.field(layout.thisClass, plan.counter(), kind.countersType());
            recording = plan.event() == null ? 0 : pool.field(layout.thisClass, plan.recording(), Protocol.RECORDING_TYPE);
            for (Native n : natives) n.renamed = pool.utf8(Protocol.PREFIX + n.name);
        }

        /**
         * About how many bytes of constants the rewrite adds: a native's new
         * name, its name and descriptor in the list the initializer hands the
         * hook, and its references; the fixed ones beside.
         */
        private static int expectedBytes(List<Native> natives) {
            int bytes = 1024;
            for (Native n : natives) {
                bytes += 2 * (n.name.length() + n.descriptor.length()) + Protocol.PREFIX.length() + 32;
            }
            return bytes;
        }

        byte[] write() {
            Bytes fields = new Bytes(64), methods = new Bytes(b.length - layout.methods + 256 * natives.size());
            int addedFields = addFields(fields);
            int addedMethods = methods(methods);
            if (pool.count() > NewConstants.LIMIT) {
                throw new Refused("its constant pool would pass " + NewConstants.LIMIT + " entries");
            }
            Bytes out = new Bytes(b.length + pool.bytes().length() + fields.length() + methods.length());
            out.bytes(b, 0, 8).u2(pool.count()).bytes(b, 10, layout.poolEnd - 10).bytes(pool.bytes());
            out.bytes(b, layout.poolEnd, layout.fields - layout.poolEnd);
            out.u2(Bytes.u2(b, layout.fields) + addedFields).bytes(b, layout.fields + 2, layout.methods - layout.fields - 2);
            out.bytes(fields);
            out.u2(layout.methodSpans.size() + addedMethods).bytes(methods);
            out.bytes(b, layout.attributes, b.length - layout.attributes);
            return out.toArray();
        }

        /** The class's methods, each native renamed, the initializer's set-up in front; then the new ones. */
        private int methods(Bytes out) {
            boolean hasInitializer = false;
            int next = 0;
            for (ClassLayout.Method m : layout.methodSpans) {
                Native n = next < natives.size() && natives.get(next).span == m ? natives.get(next++) : null;
                if (n != null) {
                    renamed(out, n);
                } else if (layout.isText(m.name, "<clinit>") && layout.isText(m.descriptor, "()V")) {
                    hasInitializer = true;
                    initializer(out, m);
                } else {
                    out.bytes(b, m.start, m.end - m.start);
                }
            }
            if (!hasInitializer) newInitializer(out);
            WrapperCode wrappers = new WrapperCode(plan, owner, layout, pool, natives.size());
            for (Native n : natives) wrapper(out, n, wrappers);
            return natives.size() + (hasInitializer ? 0 : 1);
        }

        /** The original's serialVersionUID where it declares none, the counters, whether to record. */
        private int addFields(Bytes out) {
            int constant = Modifier.PRIVATE | Modifier.STATIC | Modifier.FINAL, added = 2;
            if (plan.serialVersionUid() != null) {
                out.u2(constant).u2(pool.utf8(Protocol.SERIAL_VERSION_UID)).u2(pool.utf8(Protocol.SERIAL_VERSION_UID_TYPE));
                out.u2(1).u2(pool.utf8("ConstantValue")).u4(2).u2(pool.longValue(plan.serialVersionUid()));
            } else {
                --added;
            }
            syntheticField(out, constant, plan.counter(), kind.countersType());
            if (plan.event() != null) {
                syntheticField(out, constant, plan.recording(), Protocol.RECORDING_TYPE);
                ++added;
            }
            return added;
        }

        private void syntheticField(Bytes out, int access, String name, String type) {
            boolean flag = layout.major >= SYNTHETIC_FLAG;
            out.u2(flag ? access | Protocol.ACC_SYNTHETIC : access).u2(pool.utf8(name)).u2(pool.utf8(type));
            if (flag) {
                out.u2(0);
            } else {
                out.u2(1).u2(pool.utf8("Synthetic")).u4(0);
            }
        }

        /**
         * A native renamed: private and synthetic, its own declarations kept;
         * in a JDK image marked hidden from stack traces too, in its own
         * annotations where it has them.
         */
        private void renamed(Bytes out, Native n) {
            ClassLayout.Method m = n.span;
            int access = WrapPlan.renamedAccess(m.access);
            boolean attribute = layout.major < SYNTHETIC_FLAG && !hasAttribute(m, "Synthetic");
            if (layout.major < SYNTHETIC_FLAG) access &= ~Protocol.ACC_SYNTHETIC;
            boolean hide = kind.hidesRenamedNatives(), hidden = false;
            int countAt = out.length();
            out.u2(access).u2(n.renamed).u2(m.descriptor).u2(0);
            int count = Bytes.u2(b, m.attributes);
            for (int at = m.attributes + 2; at < m.end; at += layout.attributeSize(at)) {
                if (hide && layout.attributeIs(at, "RuntimeVisibleAnnotations")) {
                    hidden = true;
                    int length = Bytes.u4(b, at + 2);
                    out.u2(Bytes.u2(b, at)).u4(length + 4).u2(Bytes.u2(b, at + 6) + 1).bytes(b, at + 8, length - 2);
                    out.u2(pool.utf8(Protocol.JDK_HIDDEN)).u2(0);
                } else {
                    out.bytes(b, at, layout.attributeSize(at));
                }
            }
            if (hide && !hidden) {
                out.u2(pool.utf8("RuntimeVisibleAnnotations")).u4(6).u2(1).u2(pool.utf8(Protocol.JDK_HIDDEN)).u2(0);
                ++count;
            }
            if (attribute) {
                out.u2(pool.utf8("Synthetic")).u4(0);
                ++count;
            }
            out.setU2(countAt + 6, count);
        }

        private boolean hasAttribute(ClassLayout.Method m, String name) {
            for (int at = m.attributes + 2; at < m.end; at += layout.attributeSize(at)) {
                if (layout.attributeIs(at, name)) return true;
            }
            return false;
        }

        /** The class's static initializer, the counters' set-up in front of its code. */
        private void initializer(Bytes out, ClassLayout.Method m) {
            out.bytes(b, m.start, m.attributes + 2 - m.start);
            boolean hasCode = false;
            for (int at = m.attributes + 2; at < m.end; at += layout.attributeSize(at)) {
                if (layout.attributeIs(at, "Code")) {
                    hasCode = true;
                    InitializerPrologue.write(layout, at, setUp(), out);
                } else {
                    out.bytes(b, at, layout.attributeSize(at));
                }
            }
            if (!hasCode) throw new Refused("its static initializer has no code");
        }

        /** A static initializer of the set-up alone, for a class without one. */
        private void newInitializer(Bytes out) {
            out.u2(Modifier.STATIC).u2(pool.utf8("<clinit>")).u2(pool.utf8("()V")).u2(1);
            CodeBuilder setUp = setUp();
            setUp.op(CodeBuilder.RETURN, 0);
            setUp.writeAttribute(out, code, stackMapTable);
        }

        /**
         * The set-up of the counters, padded to a multiple of 4 bytes: whether
         * to record, and each counter, from the hook, in one call with the
         * class's natives listed.
         */
        private CodeBuilder setUp() {
            CodeBuilder c = new CodeBuilder(0);
            String hook = plan.hook().name();
            if (plan.event() != null) {
                c.withConstant(CodeBuilder.INVOKESTATIC, pool.method(hook, Protocol.JFR, Protocol.JFR_DESCRIPTOR), 1);
                c.withConstant(CodeBuilder.PUTSTATIC, recording, -1);
            }
            List<String> names = new ArrayList<>(), descriptors = new ArrayList<>();
            for (Native n : natives) {
                names.add(n.name);
                descriptors.add(n.descriptor);
            }
            c.ldc(pool.string(plan.origin()));
            c.ldc(pool.string(owner.replace('/', '.')));
            c.ldc(pool.string(plan.fingerprint()));
            List<String> pieces = ConstantPool.pieces(WrapPlan.methodList(names, descriptors));
            c.ldc(pool.string(pieces.get(0)));
            int join = pieces.size() > 1 ? pool.method(Protocol.JOIN_OWNER, Protocol.JOIN, Protocol.JOIN_DESCRIPTOR) : 0;
            for (String piece : pieces.subList(1, pieces.size())) {
                c.ldc(pool.string(piece));
                c.withConstant(CodeBuilder.INVOKEVIRTUAL, join, -1);
            }
            if (kind.takesNativesCount()) c.push(natives.size(), pool);
            String method = plan.timed() ? Protocol.TIMED_COUNTERS : Protocol.COUNTERS;
            c.withConstant(CodeBuilder.INVOKESTATIC, pool.method(hook, method, kind.countersDescriptor()),
                           CodeBuilder.invokeDelta(kind.countersDescriptor(), true));
            c.withConstant(CodeBuilder.PUTSTATIC, counters, -1);
            InitializerPrologue.pad(c);
            return c;
        }

        /** A native's wrapper: its flags but native, its name and descriptor, its declarations copied, its code. */
        private void wrapper(Bytes out, Native n, WrapperCode wrappers) {
            ClassLayout.Method m = n.span;
            out.u2(m.access & ~Protocol.ACC_NATIVE).u2(m.name).u2(m.descriptor).u2(Bytes.u2(b, m.attributes) + 1);
            wrappers.of(n).writeAttribute(out, code, stackMapTable);
            out.bytes(b, m.attributes + 2, m.end - m.attributes - 2);
        }
    }

    /** Whether class files of this version carry stack map frames (Java 6 on). */
    static boolean hasFrames(int major) {
        return major >= ClassFileVersion.JAVA_6;
    }
}
