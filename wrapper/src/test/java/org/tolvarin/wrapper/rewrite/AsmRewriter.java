package org.tolvarin.wrapper.rewrite;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

import org.objectweb.asm.AnnotationVisitor;
import org.objectweb.asm.Attribute;
import org.objectweb.asm.ClassReader;
import org.objectweb.asm.ClassVisitor;
import org.objectweb.asm.ClassWriter;
import org.objectweb.asm.Label;
import org.objectweb.asm.MethodVisitor;
import org.objectweb.asm.Opcodes;
import org.objectweb.asm.Type;
import org.objectweb.asm.TypePath;
import org.tolvarin.wrapper.classfile.ClassFileVersion;
import org.tolvarin.wrapper.classfile.ClassInfo;
import org.tolvarin.wrapper.classfile.ConstantPool;
import org.tolvarin.wrapper.classfile.Member;

/**
 * The tool's rewriter of its ASM days, kept with the tests as the oracle
 * that the tool's own writer is held to: the same wrappers, written through
 * ASM's visitors, for every class file version ASM reads. Find the natives,
 * rename them, put the counters' set-up at the start of the static
 * initializer, add the fields and a wrapper per native (count, call, or
 * record and call, and hand an unbound native to the hook).
 */
final class AsmRewriter implements Rewriter {
    /**
     * The newest class file major version that the shaded ASM reads: its
     * newest {@code Opcodes.V<n>} (a test checks that it is), named here so
     * that no reflection runs when the tool starts.
     */
    static final int NEWEST = Opcodes.V25;

    @Override
    public int newestMajor() {
        return NEWEST;
    }

    /**
     * Returns the class rewritten. ASM keeps the class's stack map frames and
     * writes the few of the wrappers itself, so it needs no other class. The
     * natives to wrap come from what the tool read (the static initializer
     * that sets up their counters may come before them in the class file),
     * so ASM reads the class once.
     */
    @Override
    public Rewritten rewrite(byte[] classFile, ClassInfo info, WrapPlan plan) {
        List<Native> natives = new ArrayList<>();
        for (Member m : info.methods()) {
            if (plan.wraps(m.access(), m.name(), m.descriptor())) {
                natives.add(new Native(m.access(), m.name(), m.descriptor(), natives.size()));
            }
        }
        if (natives.isEmpty()) return new Rewritten(classFile, 0);
        ClassReader reader = new ClassReader(classFile);
        ClassWriter writer = new ClassWriter(reader, ClassWriter.COMPUTE_MAXS);
        reader.accept(new Wrapping(writer, reader, info.name(), info.major(), natives, plan), 0);
        return new Rewritten(writer.toByteArray(), natives.size());
    }

    /**
     * A native method to wrap; once it is read, its declaration as ASM gives
     * it (its flags with ASM's own for the Deprecated attribute, its signature
     * and exceptions), and whether it declares more (annotations, parameters).
     */
    private static final class Native {
        final int index;
        final String name, descriptor;
        int access;
        String signature;
        String[] exceptions;
        boolean described;

        Native(int access, String name, String descriptor, int index) {
            this.access = access;
            this.name = name;
            this.descriptor = descriptor;
            this.index = index;
        }

        boolean isStatic() {
            return (access & Opcodes.ACC_STATIC) != 0;
        }
    }

    /** A native's declaration passed on as it is read; notes whether it has more than its flags say. */
    private static final class Described extends MethodVisitor {
        private final Native n;

        Described(MethodVisitor next, Native n) {
            super(Opcodes.ASM9, next);
            this.n = n;
        }

        @Override
        public void visitParameter(String name, int access) {
            n.described = true;
            super.visitParameter(name, access);
        }

        @Override
        public AnnotationVisitor visitAnnotation(String descriptor, boolean visible) {
            n.described = true;
            return super.visitAnnotation(descriptor, visible);
        }

        @Override
        public AnnotationVisitor visitTypeAnnotation(int typeRef, TypePath typePath, String descriptor, boolean visible) {
            n.described = true;
            return super.visitTypeAnnotation(typeRef, typePath, descriptor, visible);
        }

        @Override
        public void visitAnnotableParameterCount(int parameterCount, boolean visible) {
            n.described = true;
            super.visitAnnotableParameterCount(parameterCount, visible);
        }

        @Override
        public AnnotationVisitor visitParameterAnnotation(int parameter, String descriptor, boolean visible) {
            n.described = true;
            return super.visitParameterAnnotation(parameter, descriptor, visible);
        }

        @Override
        public void visitAttribute(Attribute attribute) {
            n.described = true;
            super.visitAttribute(attribute);
        }
    }

    /**
     * The natives' declarations read again into their wrappers: what
     * reflection and a compiler see of a method by its name (annotations,
     * parameter names) stays as it was. The natives keep theirs.
     */
    private static final class Declarations extends ClassVisitor {
        private final Map<String, Native> natives;
        private final MethodVisitor[] wrappers;

        Declarations(Map<String, Native> natives, MethodVisitor[] wrappers) {
            super(Opcodes.ASM9);
            this.natives = natives;
            this.wrappers = wrappers;
        }

        @Override
        public MethodVisitor visitMethod(int access, String name, String descriptor, String signature,
                                         String[] exceptions) {
            Native n = (access & Opcodes.ACC_NATIVE) != 0 ? natives.get(name + descriptor) : null;
            if (n == null) return null;
            return new MethodVisitor(Opcodes.ASM9, wrappers[n.index]) {
                @Override
                public void visitEnd() {
                    // The wrapper's code comes next.
                }
            };
        }
    }

    /**
     * Renames each native method, gives the class its counters (a static
     * final array that the static initializer gets from the hook, once) and
     * adds each native's wrapper at the end of the class. The wrapper's call
     * path is one atomic add into its thread's slot: no lock, no allocation,
     * no lookup.
     */
    private static final class Wrapping extends ClassVisitor {
        private final ClassReader reader;
        private final String owner;
        private final int major;  // the class file's major version
        private final List<Native> natives;
        private final Map<String, Native> renamed = new HashMap<>();  // each native, by name + descriptor
        private final WrapPlan plan;
        private final HookKind kind;
        private boolean hasInitializer;

        Wrapping(ClassVisitor next, ClassReader reader, String owner, int major, List<Native> natives, WrapPlan plan) {
            super(Opcodes.ASM9, next);
            this.reader = reader;
            this.owner = owner;
            this.major = major;
            this.natives = natives;
            for (Native n : natives) renamed.put(n.name + n.descriptor, n);
            this.plan = plan;
            this.kind = plan.hookKind();
        }

        @Override
        public MethodVisitor visitMethod(int access, String name, String descriptor, String signature,
                                         String[] exceptions) {
            if (name.equals("<clinit>")) {
                hasInitializer = true;
                MethodVisitor mv = super.visitMethod(access, name, descriptor, signature, exceptions);
                return new MethodVisitor(Opcodes.ASM9, mv) {
                    @Override
                    public void visitCode() {
                        super.visitCode();
                        initializeCounters(mv);
                    }
                };
            }
            Native n = (access & Opcodes.ACC_NATIVE) != 0 ? renamed.get(name + descriptor) : null;
            if (n != null) {
                n.access = access;
                n.signature = signature;
                n.exceptions = exceptions;
                MethodVisitor prefixed = super.visitMethod(WrapPlan.renamedAccess(access), Protocol.PREFIX + name, descriptor,
                                                           signature, exceptions);
                // In a JDK image the renamed native leaves stack traces: its wrapper stands where it stood.
                if (plan.hookKind().hidesRenamedNatives()) prefixed.visitAnnotation(Protocol.JDK_HIDDEN, true).visitEnd();
                return new Described(prefixed, n);
            }
            return super.visitMethod(access, name, descriptor, signature, exceptions);
        }

        @Override
        public void visitEnd() {
            addFields();
            if (!hasInitializer) {
                MethodVisitor mv = super.visitMethod(Opcodes.ACC_STATIC, "<clinit>", "()V", null, null);
                mv.visitCode();
                initializeCounters(mv);
                mv.visitInsn(Opcodes.RETURN);
                mv.visitMaxs(0, 0);
                mv.visitEnd();
            }
            MethodVisitor[] wrappers = new MethodVisitor[natives.size()];
            boolean described = false;
            for (Native n : natives) {
                wrappers[n.index] = super.visitMethod(n.access & ~Opcodes.ACC_NATIVE, n.name, n.descriptor, n.signature,
                                                      n.exceptions);
                described |= n.described;
            }
            // Declared as the native is: its annotations and parameters, read again for the wrappers alone.
            if (described) reader.accept(new Declarations(renamed, wrappers), ClassReader.SKIP_CODE);
            for (Native n : natives) wrap(wrappers[n.index], n);
            super.visitEnd();
        }

        /** The original's serialVersionUID where it declares none, the counters, whether to record. */
        private void addFields() {
            final int constant = Opcodes.ACC_PRIVATE | Opcodes.ACC_STATIC | Opcodes.ACC_FINAL;
            if (plan.serialVersionUid() != null) {
                super.visitField(constant, Protocol.SERIAL_VERSION_UID, Protocol.SERIAL_VERSION_UID_TYPE, null,
                                 plan.serialVersionUid()).visitEnd();
            }
            super.visitField(constant | Opcodes.ACC_SYNTHETIC, plan.counter(), kind.countersType(), null, null)
                .visitEnd();
            if (plan.event() != null) {
                super.visitField(constant | Opcodes.ACC_SYNTHETIC, plan.recording(), Protocol.RECORDING_TYPE, null, null)
                    .visitEnd();
            }
        }

        /** Code at the start of the static initializer: each counter, and whether to record, from the hook. */
        private void initializeCounters(MethodVisitor mv) {
            if (plan.event() != null) {
                mv.visitMethodInsn(Opcodes.INVOKESTATIC, plan.hook().name(), Protocol.JFR, Protocol.JFR_DESCRIPTOR, false);
                mv.visitFieldInsn(Opcodes.PUTSTATIC, owner, plan.recording(), Protocol.RECORDING_TYPE);
            }
            List<String> names = new ArrayList<>(), descriptors = new ArrayList<>();
            for (Native n : natives) {
                names.add(n.name);
                descriptors.add(n.descriptor);
            }
            mv.visitLdcInsn(plan.origin());
            mv.visitLdcInsn(owner.replace('/', '.'));
            mv.visitLdcInsn(plan.fingerprint());
            List<String> pieces = ConstantPool.pieces(WrapPlan.methodList(names, descriptors));
            mv.visitLdcInsn(pieces.get(0));
            for (String piece : pieces.subList(1, pieces.size())) {
                mv.visitLdcInsn(piece);
                mv.visitMethodInsn(Opcodes.INVOKEVIRTUAL, Protocol.JOIN_OWNER, Protocol.JOIN, Protocol.JOIN_DESCRIPTOR, false);
            }
            if (kind.takesNativesCount()) push(mv, natives.size());
            mv.visitMethodInsn(Opcodes.INVOKESTATIC, plan.hook().name(),
                               plan.timed() ? Protocol.TIMED_COUNTERS : Protocol.COUNTERS, kind.countersDescriptor(), false);
            mv.visitFieldInsn(Opcodes.PUTSTATIC, owner, plan.counter(), kind.countersType());
        }

        /** The wrapper of a native: count, then call it, or record and call it; an unbound native to the hook. */
        private void wrap(MethodVisitor mv, Native n) {
            int index = n.index;
            mv.visitCode();
            count(mv, index);
            Type returned = Type.getReturnType(n.descriptor);
            Label handler = new Label(), thrown = new Label(), recorded = new Label();
            if (plan.event() != null) {
                mv.visitFieldInsn(Opcodes.GETSTATIC, owner, plan.recording(), Protocol.RECORDING_TYPE);
                mv.visitJumpInsn(Opcodes.IFNE, recorded);
            }
            call(mv, n, handler, thrown);
            addTime(mv, n, index);
            mv.visitInsn(returned.getOpcode(Opcodes.IRETURN));
            List<Object> locals = arguments(n);
            if (plan.event() != null) recordedCall(mv, n, index, locals, recorded, handler, thrown);
            // Without an event the handler's frame has the method's first locals (a
            // start time left out: the handler does not read it), one byte of frame.
            unbound(mv, plan.event() != null ? timed(locals) : null, index, handler);
            thrown(mv, n, index, timed(locals), thrown);
            mv.visitMaxs(0, 0);
            mv.visitEnd();
        }

        /** The locals once the native is called: with time, its start's too. */
        private List<Object> timed(List<Object> locals) {
            List<Object> more = new ArrayList<>(locals);
            if (plan.timed()) more.add(Opcodes.LONG);
            return more;
        }

        /** The first local after this and the arguments: the start's time with time, else the event's. */
        private static int firstFree(Native n) {
            int slot = n.isStatic() ? 0 : 1;
            for (Type argument : Type.getArgumentTypes(n.descriptor)) slot += argument.getSize();
            return slot;
        }

        /** With time: adds the time since the start to the native's time counter, under its result. */
        private void addTime(MethodVisitor mv, Native n, int index) {
            if (!plan.timed()) return;
            mv.visitFieldInsn(Opcodes.GETSTATIC, owner, plan.counter(), kind.countersType());
            push(mv, natives.size() + index);
            if (kind.readsTheClock()) {
                // The JDK's hook takes the start and reads the clock itself.
                mv.visitVarInsn(Opcodes.LLOAD, firstFree(n));
            } else {
                mv.visitMethodInsn(Opcodes.INVOKESTATIC, Protocol.CLOCK, Protocol.CLOCK_READ, Protocol.CLOCK_READ_DESCRIPTOR, false);
                mv.visitVarInsn(Opcodes.LLOAD, firstFree(n));
                mv.visitInsn(Opcodes.LSUB);
            }
            mv.visitMethodInsn(Opcodes.INVOKESTATIC, plan.hook().name(), Protocol.ADD, kind.addDescriptor(), false);
        }

        /** Counts the call: the hook adds one to the native's counter in the thread's slot. */
        private void count(MethodVisitor mv, int index) {
            mv.visitFieldInsn(Opcodes.GETSTATIC, owner, plan.counter(), kind.countersType());
            push(mv, index);
            mv.visitMethodInsn(Opcodes.INVOKESTATIC, plan.hook().name(), Protocol.COUNT, kind.countDescriptor(), false);
        }

        /** The wrapper's locals as a stack map frame has them: this, then the arguments. */
        private List<Object> arguments(Native n) {
            List<Object> locals = new ArrayList<>();
            if (!n.isStatic()) locals.add(owner);
            for (Type argument : Type.getArgumentTypes(n.descriptor)) locals.add(frameType(argument));
            return locals;
        }

        private boolean frames() {
            return major >= ClassFileVersion.JAVA_6;
        }

        /**
         * The event around the call: begun, ended, committed when it took at
         * least the threshold (shouldCommit), with the method.
         */
        private void recordedCall(MethodVisitor mv, Native n, int index, List<Object> locals, Label recorded,
                                  Label handler, Label thrown) {
            String event = plan.event();
            Type returned = Type.getReturnType(n.descriptor);
            mv.visitLabel(recorded);
            if (frames()) mv.visitFrame(Opcodes.F_FULL, locals.size(), locals.toArray(), 0, new Object[0]);
            int eventSlot = firstFree(n) + (plan.timed() ? 2 : 0);
            int resultSlot = eventSlot + 1;
            mv.visitTypeInsn(Opcodes.NEW, event);
            mv.visitInsn(Opcodes.DUP);
            mv.visitMethodInsn(Opcodes.INVOKESPECIAL, event, "<init>", Protocol.EVENT_NEW_DESCRIPTOR, false);
            mv.visitVarInsn(Opcodes.ASTORE, eventSlot);
            eventCall(mv, eventSlot, Protocol.EVENT_BEGIN, Protocol.EVENT_STEP_DESCRIPTOR);
            call(mv, n, handler, thrown);
            addTime(mv, n, index);
            if (returned.getSort() != Type.VOID) mv.visitVarInsn(returned.getOpcode(Opcodes.ISTORE), resultSlot);
            eventCall(mv, eventSlot, Protocol.EVENT_END, Protocol.EVENT_STEP_DESCRIPTOR);
            eventCall(mv, eventSlot, Protocol.EVENT_SHOULD_COMMIT, Protocol.EVENT_SHOULD_COMMIT_DESCRIPTOR);
            Label done = new Label();
            mv.visitJumpInsn(Opcodes.IFEQ, done);
            String[][] fields = {{Protocol.EVENT_CLASS_FIELD, owner.replace('/', '.')},
                                 {Protocol.EVENT_METHOD_FIELD, n.name}, {Protocol.EVENT_DESCRIPTOR_FIELD, n.descriptor}};
            for (String[] field : fields) {
                mv.visitVarInsn(Opcodes.ALOAD, eventSlot);
                mv.visitLdcInsn(field[1]);
                mv.visitFieldInsn(Opcodes.PUTFIELD, event, field[0], Protocol.EVENT_FIELD_TYPE);
            }
            eventCall(mv, eventSlot, Protocol.EVENT_COMMIT, Protocol.EVENT_STEP_DESCRIPTOR);
            mv.visitLabel(done);
            if (frames()) {
                List<Object> after = timed(locals);
                after.add(event);
                if (returned.getSort() != Type.VOID) after.add(frameType(returned));
                mv.visitFrame(Opcodes.F_FULL, after.size(), after.toArray(), 0, new Object[0]);
            }
            if (returned.getSort() != Type.VOID) mv.visitVarInsn(returned.getOpcode(Opcodes.ILOAD), resultSlot);
            mv.visitInsn(returned.getOpcode(Opcodes.IRETURN));
        }

        private void eventCall(MethodVisitor mv, int eventSlot, String method, String descriptor) {
            mv.visitVarInsn(Opcodes.ALOAD, eventSlot);
            mv.visitMethodInsn(Opcodes.INVOKEVIRTUAL, plan.event(), method, descriptor, false);
        }

        /**
         * The handler, its frame's locals `locals`, or null for the method's
         * first ones: the hook takes the call back, finds and names the
         * native as declared, and says whether the agent is loaded.
         */
        private void unbound(MethodVisitor mv, List<Object> locals, int index, Label handler) {
            mv.visitLabel(handler);
            Object[] error = {Protocol.UNBOUND_ERROR};
            if (frames() && locals == null) {
                mv.visitFrame(Opcodes.F_SAME1, 0, null, 1, error);
            } else if (frames()) {
                mv.visitFrame(Opcodes.F_FULL, locals.size(), locals.toArray(), 1, error);
            }
            mv.visitFieldInsn(Opcodes.GETSTATIC, owner, plan.counter(), kind.countersType());
            push(mv, index);
            mv.visitMethodInsn(Opcodes.INVOKESTATIC, plan.hook().name(), Protocol.UNBOUND, kind.unboundDescriptor(), false);
            mv.visitInsn(Opcodes.ATHROW);
        }

        /**
         * With time, the handler of every other exception out of the native,
         * its frame's locals `locals` (the start's time among them): a call
         * that throws took its time too, so it adds it, as a return does, and
         * throws the same again. An unbound native's call, which did not run,
         * went to its own handler first and adds none.
         */
        private void thrown(MethodVisitor mv, Native n, int index, List<Object> locals, Label thrown) {
            if (!plan.timed()) return;
            mv.visitLabel(thrown);
            if (frames()) mv.visitFrame(Opcodes.F_FULL, locals.size(), locals.toArray(), 1, new Object[] {Protocol.THROWN});
            addTime(mv, n, index);
            mv.visitInsn(Opcodes.ATHROW);
        }

        /**
         * The call of the renamed native with the wrapper's arguments, an
         * UnsatisfiedLinkError to `handler`; with time, the clock read just
         * before it, and any other exception to `thrown`.
         */
        private void call(MethodVisitor mv, Native n, Label handler, Label thrown) {
            if (plan.timed()) {
                String clock = kind.readsTheClock() ? plan.hook().name() : Protocol.CLOCK;
                String read = kind.readsTheClock() ? Protocol.JDK_CLOCK_READ : Protocol.CLOCK_READ;
                mv.visitMethodInsn(Opcodes.INVOKESTATIC, clock, read, Protocol.CLOCK_READ_DESCRIPTOR, false);
                mv.visitVarInsn(Opcodes.LSTORE, firstFree(n));
            }
            Label start = new Label(), end = new Label();
            mv.visitTryCatchBlock(start, end, handler, Protocol.UNBOUND_ERROR);
            // After the unbound native's handler, which comes first in the table.
            if (plan.timed()) mv.visitTryCatchBlock(start, end, thrown, Protocol.THROWN);
            mv.visitLabel(start);
            int slot = 0;
            if (!n.isStatic()) mv.visitVarInsn(Opcodes.ALOAD, slot++);
            for (Type argument : Type.getArgumentTypes(n.descriptor)) {
                mv.visitVarInsn(argument.getOpcode(Opcodes.ILOAD), slot);
                slot += argument.getSize();
            }
            // The renamed native is private: invokespecial, in class files of every version (invokevirtual
            // reaches a private method only from Java 11's on, as a nestmate's). An interface has no native
            // methods (JVMS 4.6), so the owner is a class.
            int invoke = n.isStatic() ? Opcodes.INVOKESTATIC : Opcodes.INVOKESPECIAL;
            mv.visitMethodInsn(invoke, owner, Protocol.PREFIX + n.name, n.descriptor, false);
            mv.visitLabel(end);
        }

        /** Pushes an int constant, in the fewest bytes. */
        private static void push(MethodVisitor mv, int value) {
            if (value <= 5) {
                mv.visitInsn(Opcodes.ICONST_0 + value);
            } else if (value <= Byte.MAX_VALUE) {
                mv.visitIntInsn(Opcodes.BIPUSH, value);
            } else if (value <= Short.MAX_VALUE) {
                mv.visitIntInsn(Opcodes.SIPUSH, value);
            } else {
                mv.visitLdcInsn(value);
            }
        }

        private static Object frameType(Type type) {
            switch (type.getSort()) {
                case Type.BOOLEAN: case Type.BYTE: case Type.CHAR: case Type.SHORT: case Type.INT:
                    return Opcodes.INTEGER;
                case Type.FLOAT:
                    return Opcodes.FLOAT;
                case Type.LONG:
                    return Opcodes.LONG;
                case Type.DOUBLE:
                    return Opcodes.DOUBLE;
                default:
                    return type.getInternalName();
            }
        }
    }
}
