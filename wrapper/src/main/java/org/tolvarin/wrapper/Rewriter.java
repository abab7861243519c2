package org.tolvarin.wrapper;

import java.lang.reflect.Field;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Set;

import org.objectweb.asm.ClassReader;
import org.objectweb.asm.ClassVisitor;
import org.objectweb.asm.ClassWriter;
import org.objectweb.asm.Label;
import org.objectweb.asm.MethodVisitor;
import org.objectweb.asm.Opcodes;
import org.objectweb.asm.Type;

/**
 * NativeWrapper's rewriting with ASM, on Java 17 to 23; on Java 24 and later
 * it hands over to {@link ClassFileRewriter}, on the JDK's own class-file API,
 * which writes the same code and reads every class file version its JDK runs
 * (a class of the tool's, chosen here, not a multi-release part: the tool as
 * a Java agent runs from the boot class path, which has no such parts). Each native method {@code m} becomes the
 * native {@code zorvek_lumtrax_m}; the class gets one
 * {@code private static final LongAdder[]}, a counter per wrapped method,
 * which its static initializer takes from the hook in one call, and a
 * non-native {@code m} with the native's descriptor and flags that
 * increments its counter and calls the renamed native; an
 * UnsatisfiedLinkError from it goes through the hook, which takes the call
 * back and says when the agent is not loaded. A class that declares no
 * serialVersionUID gets the original's. With --jfr the wrapper also records a
 * Flight Recorder event around the native call, where the VM has JFR (a
 * static final boolean that the hook sets once), and makes the same calls
 * as without it elsewhere.
 */
final class Rewriter {
    private Rewriter() {}

    /** A rewriter of the same code on another API. */
    interface Part {
        /** The newest class file major version that it reads. */
        int newestMajor();

        /** The class rewritten, or the same bytes without a native to wrap. */
        byte[] rewrite(byte[] classFile, Wrap wrap, int[] wrapped);
    }

    /** The part that registered itself as its class was initialised. */
    private static Part registered;

    /** The rewriter on the class-file API, on Java 24 or later when the tool has it; else null. */
    private static final Part CLASS_FILE_API = classFileApi();

    /** Called by the part on the class-file API, from its static initializer. */
    static void register(Part part) {
        registered = part;
    }

    private static Part classFileApi() {
        if (Runtime.version().feature() < NativeWrapper.CLASS_FILE_API) return null;
        try {
            // Initialised, it registers itself: no reflection, whose first use costs start-up time.
            Class.forName("org.tolvarin.wrapper.ClassFileRewriter", true, Rewriter.class.getClassLoader());
            return registered;
        } catch (ClassNotFoundException e) {
            return null;
        }
    }

    static final String ADDER = "java/util/concurrent/atomic/LongAdder";
    static final String UNBOUND = "java/lang/UnsatisfiedLinkError";

    /**
     * Java 23's class file major version: Java 21 to 23 added nothing to the
     * class file format, so ASM reads their class files as those of its
     * newest release, and the rewritten class keeps its own version.
     */
    static final int SAME_FORMAT_AS_20 = 67;

    /** ASM's newest class file major version: its newest {@code Opcodes.V<n>}, looked up where ASM is used. */
    private static final class Asm {
        static final int NEWEST = newest();

        private static int newest() {
            int newest = 0;
            for (Field field : Opcodes.class.getFields()) {
                String name = field.getName();
                boolean release = name.length() > 1 && name.charAt(0) == 'V';
                for (int i = 1; i < name.length(); ++i) release &= Character.isDigit(name.charAt(i));
                if (release) newest = Math.max(newest, Integer.parseInt(name.substring(1)) + 44);
            }
            return newest;
        }
    }

    /** The newest class file major version that the tool reads here. */
    static int newestMajor() {
        if (CLASS_FILE_API != null) return CLASS_FILE_API.newestMajor();
        return Math.max(Asm.NEWEST, SAME_FORMAT_AS_20);
    }

    /**
     * Returns the class rewritten. ASM keeps the class's stack map frames and
     * writes the few of the wrappers itself, so it needs no other class.
     */
    static byte[] rewrite(byte[] classFile, Wrap wrap, int[] wrapped) {
        if (CLASS_FILE_API != null) return CLASS_FILE_API.rewrite(classFile, wrap, wrapped);
        int major = (classFile[6] & 0xff) << 8 | (classFile[7] & 0xff);
        byte[] input = classFile;
        if (major > Asm.NEWEST) {
            input = classFile.clone();
            input[6] = (byte) (Asm.NEWEST >> 8);
            input[7] = (byte) Asm.NEWEST;
        }
        ClassReader reader = new ClassReader(input);
        // First the natives to wrap, since the static initializer that sets
        // up their counters may come before them in the class file.
        Natives natives = new Natives(wrap);
        reader.accept(natives, ClassReader.SKIP_CODE | ClassReader.SKIP_DEBUG | ClassReader.SKIP_FRAMES);
        if (natives.found.isEmpty()) return classFile;
        ClassWriter writer = new ClassWriter(reader, ClassWriter.COMPUTE_MAXS);
        reader.accept(new Wrapping(writer, natives.owner, major, natives.found, wrap), 0);
        wrapped[0] += natives.found.size();
        return writer.toByteArray();
    }

    /** A native method to wrap. */
    private record Native(int access, String name, String descriptor, String signature, String[] exceptions) {}

    /** Finds the native methods of a class that are to be wrapped. */
    private static final class Natives extends ClassVisitor {
        final List<Native> found = new ArrayList<>();
        private final Wrap wrap;
        String owner;

        Natives(Wrap wrap) {
            super(Opcodes.ASM9);
            this.wrap = wrap;
        }

        @Override
        public void visit(int version, int access, String name, String signature, String superName,
                          String[] interfaces) {
            owner = name;
        }

        @Override
        public MethodVisitor visitMethod(int access, String name, String descriptor, String signature,
                                         String[] exceptions) {
            if (wrap.wraps(access, name, descriptor)) {
                found.add(new Native(access, name, descriptor, signature, exceptions));
            }
            return null;
        }
    }

    /**
     * Renames each native method, gives it a counter (a static final LongAdder
     * that the static initializer gets from the hook, once) and adds its
     * wrapper at the end of the class. The wrapper's call path is one
     * increment: no lock, no allocation, no lookup.
     */
    private static final class Wrapping extends ClassVisitor {
        private final String owner;
        private final int version;
        private final List<Native> natives;
        private final Set<String> renamed = new HashSet<>();  // name + descriptor of each native
        private final Wrap wrap;
        private boolean hasInitializer;

        Wrapping(ClassVisitor next, String owner, int version, List<Native> natives, Wrap wrap) {
            super(Opcodes.ASM9, next);
            this.owner = owner;
            this.version = version;
            this.natives = natives;
            for (Native n : natives) renamed.add(n.name() + n.descriptor());
            this.wrap = wrap;
        }

        @Override
        public void visit(int version, int access, String name, String signature, String superName,
                          String[] interfaces) {
            // The class's own major version, where ASM read it as its newest.
            super.visit(version & 0xffff0000 | this.version, access, name, signature, superName, interfaces);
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
            if (renamed.contains(name + descriptor)) {
                return super.visitMethod(access, NativeWrapper.PREFIX + name, descriptor, signature, exceptions);
            }
            return super.visitMethod(access, name, descriptor, signature, exceptions);
        }

        @Override
        public void visitEnd() {
            if (wrap.serialVersionUid() != null) {
                super.visitField(Opcodes.ACC_PRIVATE | Opcodes.ACC_STATIC | Opcodes.ACC_FINAL, "serialVersionUID", "J",
                                 null, wrap.serialVersionUid()).visitEnd();
            }
            super.visitField(Opcodes.ACC_PRIVATE | Opcodes.ACC_STATIC | Opcodes.ACC_FINAL | Opcodes.ACC_SYNTHETIC,
                             wrap.counter(), "[L" + ADDER + ";", null, null).visitEnd();
            if (wrap.event() != null) {
                super.visitField(Opcodes.ACC_PRIVATE | Opcodes.ACC_STATIC | Opcodes.ACC_FINAL | Opcodes.ACC_SYNTHETIC,
                                 wrap.recording(), "Z", null, null).visitEnd();
            }
            if (!hasInitializer) {
                MethodVisitor mv = super.visitMethod(Opcodes.ACC_STATIC, "<clinit>", "()V", null, null);
                mv.visitCode();
                initializeCounters(mv);
                mv.visitInsn(Opcodes.RETURN);
                mv.visitMaxs(0, 0);
                mv.visitEnd();
            }
            for (int i = 0; i < natives.size(); ++i) wrap(natives.get(i), i);
            super.visitEnd();
        }

        /** Code at the start of the static initializer: each counter, and whether to record, from the hook. */
        private void initializeCounters(MethodVisitor mv) {
            if (wrap.event() != null) {
                mv.visitMethodInsn(Opcodes.INVOKESTATIC, wrap.hook(), "jfr", "()Z", false);
                mv.visitFieldInsn(Opcodes.PUTSTATIC, owner, wrap.recording(), "Z");
            }
            StringBuilder methods = new StringBuilder();
            for (Native n : natives) methods.append(methods.length() == 0 ? "" : "\n").append(n.name()).append(n.descriptor());
            mv.visitLdcInsn(wrap.jar());
            mv.visitLdcInsn(owner.replace('/', '.'));
            List<String> pieces = ClassFiles.constantPieces(methods.toString());
            mv.visitLdcInsn(pieces.get(0));
            for (String piece : pieces.subList(1, pieces.size())) {
                mv.visitLdcInsn(piece);
                mv.visitMethodInsn(Opcodes.INVOKEVIRTUAL, "java/lang/String", "concat",
                                   "(Ljava/lang/String;)Ljava/lang/String;", false);
            }
            mv.visitMethodInsn(Opcodes.INVOKESTATIC, wrap.hook(), "counters",
                               "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)[L" + ADDER + ";", false);
            mv.visitFieldInsn(Opcodes.PUTSTATIC, owner, wrap.counter(), "[L" + ADDER + ";");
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

        private void wrap(Native n, int index) {
            MethodVisitor mv = super.visitMethod(n.access() & ~Opcodes.ACC_NATIVE, n.name(), n.descriptor(),
                                                 n.signature(), n.exceptions());
            mv.visitCode();
            mv.visitFieldInsn(Opcodes.GETSTATIC, owner, wrap.counter(), "[L" + ADDER + ";");
            push(mv, index);
            mv.visitInsn(Opcodes.AALOAD);
            mv.visitMethodInsn(Opcodes.INVOKEVIRTUAL, ADDER, "increment", "()V", false);
            boolean frames = version >= Opcodes.V1_6;
            Type returned = Type.getReturnType(n.descriptor());
            List<Object> locals = new ArrayList<>();
            if ((n.access() & Opcodes.ACC_STATIC) == 0) locals.add(owner);
            int slots = locals.size();
            for (Type argument : Type.getArgumentTypes(n.descriptor())) {
                locals.add(frameType(argument));
                slots += argument.getSize();
            }
            Label handler = new Label();
            Label recorded = new Label();
            if (wrap.event() != null) {
                mv.visitFieldInsn(Opcodes.GETSTATIC, owner, wrap.recording(), "Z");
                mv.visitJumpInsn(Opcodes.IFNE, recorded);
            }
            call(mv, n, handler);
            mv.visitInsn(returned.getOpcode(Opcodes.IRETURN));

            if (wrap.event() != null) {
                // The event around the call: begun, ended, committed when it
                // took at least the threshold (shouldCommit), with the method.
                String event = wrap.event();
                mv.visitLabel(recorded);
                if (frames) mv.visitFrame(Opcodes.F_FULL, locals.size(), locals.toArray(), 0, new Object[0]);
                int eventSlot = slots, resultSlot = slots + 1;
                mv.visitTypeInsn(Opcodes.NEW, event);
                mv.visitInsn(Opcodes.DUP);
                mv.visitMethodInsn(Opcodes.INVOKESPECIAL, event, "<init>", "()V", false);
                mv.visitVarInsn(Opcodes.ASTORE, eventSlot);
                mv.visitVarInsn(Opcodes.ALOAD, eventSlot);
                mv.visitMethodInsn(Opcodes.INVOKEVIRTUAL, event, "begin", "()V", false);
                call(mv, n, handler);
                if (returned.getSort() != Type.VOID) mv.visitVarInsn(returned.getOpcode(Opcodes.ISTORE), resultSlot);
                mv.visitVarInsn(Opcodes.ALOAD, eventSlot);
                mv.visitMethodInsn(Opcodes.INVOKEVIRTUAL, event, "end", "()V", false);
                mv.visitVarInsn(Opcodes.ALOAD, eventSlot);
                mv.visitMethodInsn(Opcodes.INVOKEVIRTUAL, event, "shouldCommit", "()Z", false);
                Label done = new Label();
                mv.visitJumpInsn(Opcodes.IFEQ, done);
                String[][] fields = {{"nativeClass", owner.replace('/', '.')}, {"methodName", n.name()},
                                     {"descriptor", n.descriptor()}};
                for (String[] field : fields) {
                    mv.visitVarInsn(Opcodes.ALOAD, eventSlot);
                    mv.visitLdcInsn(field[1]);
                    mv.visitFieldInsn(Opcodes.PUTFIELD, event, field[0], "Ljava/lang/String;");
                }
                mv.visitVarInsn(Opcodes.ALOAD, eventSlot);
                mv.visitMethodInsn(Opcodes.INVOKEVIRTUAL, event, "commit", "()V", false);
                mv.visitLabel(done);
                if (frames) {
                    List<Object> after = new ArrayList<>(locals);
                    after.add(event);
                    if (returned.getSort() != Type.VOID) after.add(frameType(returned));
                    mv.visitFrame(Opcodes.F_FULL, after.size(), after.toArray(), 0, new Object[0]);
                }
                if (returned.getSort() != Type.VOID) mv.visitVarInsn(returned.getOpcode(Opcodes.ILOAD), resultSlot);
                mv.visitInsn(returned.getOpcode(Opcodes.IRETURN));
            }

            mv.visitLabel(handler);
            if (frames) mv.visitFrame(Opcodes.F_FULL, locals.size(), locals.toArray(), 1, new Object[] {UNBOUND});
            mv.visitLdcInsn(wrap.jar());
            mv.visitLdcInsn(owner.replace('/', '.'));
            push(mv, index);
            mv.visitMethodInsn(Opcodes.INVOKESTATIC, wrap.hook(), "unbound",
                               "(L" + UNBOUND + ";Ljava/lang/String;Ljava/lang/String;I)L" + UNBOUND + ";", false);
            mv.visitInsn(Opcodes.ATHROW);
            mv.visitMaxs(0, 0);
            mv.visitEnd();
        }

        /** The call of the renamed native with the wrapper's arguments, an UnsatisfiedLinkError to `handler`. */
        private void call(MethodVisitor mv, Native n, Label handler) {
            Label start = new Label(), end = new Label();
            mv.visitTryCatchBlock(start, end, handler, UNBOUND);
            mv.visitLabel(start);
            boolean isStatic = (n.access() & Opcodes.ACC_STATIC) != 0;
            int slot = 0;
            if (!isStatic) mv.visitVarInsn(Opcodes.ALOAD, slot++);
            for (Type argument : Type.getArgumentTypes(n.descriptor())) {
                mv.visitVarInsn(argument.getOpcode(Opcodes.ILOAD), slot);
                slot += argument.getSize();
            }
            int invoke = isStatic ? Opcodes.INVOKESTATIC
                       : (n.access() & Opcodes.ACC_PRIVATE) != 0 ? Opcodes.INVOKESPECIAL
                       : Opcodes.INVOKEVIRTUAL;
            // An interface has no native methods (JVMS 4.6), so the owner is a class.
            mv.visitMethodInsn(invoke, owner, NativeWrapper.PREFIX + n.name(), n.descriptor(), false);
            mv.visitLabel(end);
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
