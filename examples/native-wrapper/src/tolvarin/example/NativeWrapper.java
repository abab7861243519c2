package tolvarin.example;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.jar.JarEntry;
import java.util.jar.JarInputStream;
import java.util.jar.JarOutputStream;
import java.util.jar.Manifest;
import java.util.stream.Stream;

import org.objectweb.asm.ClassReader;
import org.objectweb.asm.ClassVisitor;
import org.objectweb.asm.ClassWriter;
import org.objectweb.asm.MethodVisitor;
import org.objectweb.asm.Opcodes;
import org.objectweb.asm.Type;

/**
 * Rewrites compiled classes offline so that every native method {@code m}
 * becomes the native {@code zorvek_lumtrax_m}, with the same descriptor and
 * flags, and a non-native {@code m} with that descriptor and those flags counts
 * the call (a {@code LongAdder} of its own, from {@link NativeCalls#counter})
 * and then calls the renamed native. The rewritten
 * classes run with the tolvarin agent loaded ({@code -agentpath:}), which
 * registers the prefix so that the renamed natives bind to the existing native
 * code. {@link NativeCalls} is written into the output beside them.
 *
 * <p>Usage: {@code NativeWrapper <input dir or jar> <output dir or jar>}.
 */
public final class NativeWrapper {
    static final String PREFIX = "zorvek_lumtrax_";
    // By name: loading the class here would install its shutdown hook in the tool.
    private static final String HOOK = "tolvarin/example/NativeCalls";

    private NativeWrapper() {}

    public static void main(String[] args) {
        if (args.length != 2) {
            System.err.println("usage: NativeWrapper <input dir or jar> <output dir or jar>");
            System.exit(2);
        }
        Path input = Paths.get(args[0]);
        Path output = Paths.get(args[1]);
        try {
            int wrapped;
            if (Files.isDirectory(input)) {
                wrapped = rewriteDirectory(input, output);
            } else if (Files.isRegularFile(input)) {
                wrapped = rewriteJar(input, output);
            } else {
                System.err.println("NativeWrapper: no such directory or jar: " + input);
                System.exit(2);
                return;
            }
            System.out.println("NativeWrapper: wrapped " + wrapped + " native methods into " + output);
        } catch (IOException | UncheckedIOException | IllegalArgumentException e) {
            System.err.println("NativeWrapper: " + input + ": " + e);
            System.exit(1);
        }
    }

    /** Returns the class rewritten, or the same bytes when it has no native method to wrap. */
    static byte[] rewrite(byte[] classFile, int[] wrapped) {
        ClassReader reader = new ClassReader(classFile);
        // First the natives to wrap, since the static initializer that sets
        // up their counters may come before them in the class file.
        Natives natives = new Natives();
        reader.accept(natives, ClassReader.SKIP_CODE | ClassReader.SKIP_DEBUG | ClassReader.SKIP_FRAMES);
        if (natives.found.isEmpty()) return classFile;
        ClassWriter writer = new ClassWriter(reader, ClassWriter.COMPUTE_MAXS);
        reader.accept(new Wrapping(writer, natives.owner, natives.found), 0);
        wrapped[0] += natives.found.size();
        return writer.toByteArray();
    }

    private static int rewriteDirectory(Path input, Path output) throws IOException {
        int[] wrapped = {0};
        List<Path> files = new ArrayList<>();
        try (Stream<Path> walk = Files.walk(input)) {
            walk.filter(Files::isRegularFile).forEach(files::add);
        }
        for (Path file : files) {
            Path target = output.resolve(input.relativize(file).toString());
            Files.createDirectories(target.getParent());
            byte[] bytes = Files.readAllBytes(file);
            Files.write(target, file.toString().endsWith(".class") ? rewrite(bytes, wrapped) : bytes);
        }
        Path hook = output.resolve(HOOK + ".class");
        Files.createDirectories(hook.getParent());
        Files.write(hook, hookClass());
        return wrapped[0];
    }

    private static int rewriteJar(Path input, Path output) throws IOException {
        int[] wrapped = {0};
        try (InputStream in = Files.newInputStream(input)) {
            byte[] magic = in.readNBytes(4);
            if (magic.length != 4 || magic[0] != 'P' || magic[1] != 'K' || magic[2] != 3 || magic[3] != 4) {
                throw new IOException("not a jar");
            }
        }
        if (output.toAbsolutePath().getParent() != null) {
            Files.createDirectories(output.toAbsolutePath().getParent());
        }
        try (JarInputStream in = new JarInputStream(Files.newInputStream(input));
             OutputStream file = Files.newOutputStream(output)) {
            Manifest manifest = in.getManifest();
            try (JarOutputStream out = manifest == null ? new JarOutputStream(file)
                                                        : new JarOutputStream(file, manifest)) {
                for (JarEntry entry; (entry = in.getNextJarEntry()) != null;) {
                    if (entry.getName().equals(HOOK + ".class")) continue;
                    out.putNextEntry(new JarEntry(entry.getName()));
                    if (!entry.isDirectory()) {
                        byte[] bytes = in.readAllBytes();
                        out.write(entry.getName().endsWith(".class") ? rewrite(bytes, wrapped) : bytes);
                    }
                    out.closeEntry();
                }
                out.putNextEntry(new JarEntry(HOOK + ".class"));
                out.write(hookClass());
                out.closeEntry();
            }
        }
        return wrapped[0];
    }

    private static byte[] hookClass() throws IOException {
        try (InputStream in = NativeWrapper.class.getResourceAsStream("/" + HOOK + ".class")) {
            if (in == null) throw new IOException("the tool's own " + HOOK + ".class is missing");
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            in.transferTo(out);
            return out.toByteArray();
        }
    }

    /** A native method to wrap. */
    private static final class Native {
        final int access;
        final String name, descriptor, signature;
        final String[] exceptions;

        Native(int access, String name, String descriptor, String signature, String[] exceptions) {
            this.access = access;
            this.name = name;
            this.descriptor = descriptor;
            this.signature = signature;
            this.exceptions = exceptions;
        }
    }

    /** Finds the native methods of a class that are to be wrapped. */
    private static final class Natives extends ClassVisitor {
        final List<Native> found = new ArrayList<>();
        String owner;

        Natives() {
            super(Opcodes.ASM9);
        }

        @Override
        public void visit(int version, int access, String name, String signature, String superName,
                          String[] interfaces) {
            owner = name;
        }

        @Override
        public MethodVisitor visitMethod(int access, String name, String descriptor, String signature,
                                         String[] exceptions) {
            if ((access & Opcodes.ACC_NATIVE) != 0 && !name.startsWith(PREFIX) && !owner.equals(HOOK)) {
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
        private static final String ADDER = "java/util/concurrent/atomic/LongAdder";
        private static final String COUNTER = "zorvek_lumtrax_calls$";
        private final String owner;
        private final List<Native> natives;
        private boolean hasInitializer;

        Wrapping(ClassVisitor next, String owner, List<Native> natives) {
            super(Opcodes.ASM9, next);
            this.owner = owner;
            this.natives = natives;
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
            for (Native n : natives) {
                if (n.name.equals(name) && n.descriptor.equals(descriptor)) {
                    return super.visitMethod(access, PREFIX + name, descriptor, signature, exceptions);
                }
            }
            return super.visitMethod(access, name, descriptor, signature, exceptions);
        }

        @Override
        public void visitEnd() {
            for (int i = 0; i < natives.size(); ++i) {
                super.visitField(Opcodes.ACC_PRIVATE | Opcodes.ACC_STATIC | Opcodes.ACC_FINAL | Opcodes.ACC_SYNTHETIC,
                                 COUNTER + i, "L" + ADDER + ";", null, null).visitEnd();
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

        /** Code at the start of the static initializer: each counter from the hook. */
        private void initializeCounters(MethodVisitor mv) {
            for (int i = 0; i < natives.size(); ++i) {
                Native n = natives.get(i);
                mv.visitLdcInsn(owner.replace('/', '.') + "." + n.name + n.descriptor);
                mv.visitMethodInsn(Opcodes.INVOKESTATIC, HOOK, "counter", "(Ljava/lang/String;)L" + ADDER + ";",
                                   false);
                mv.visitFieldInsn(Opcodes.PUTSTATIC, owner, COUNTER + i, "L" + ADDER + ";");
            }
        }

        private void wrap(Native n, int index) {
            MethodVisitor mv = super.visitMethod(n.access & ~Opcodes.ACC_NATIVE, n.name, n.descriptor,
                                                 n.signature, n.exceptions);
            mv.visitCode();
            mv.visitFieldInsn(Opcodes.GETSTATIC, owner, COUNTER + index, "L" + ADDER + ";");
            mv.visitMethodInsn(Opcodes.INVOKEVIRTUAL, ADDER, "increment", "()V", false);
            boolean isStatic = (n.access & Opcodes.ACC_STATIC) != 0;
            int slot = 0;
            if (!isStatic) mv.visitVarInsn(Opcodes.ALOAD, slot++);
            for (Type argument : Type.getArgumentTypes(n.descriptor)) {
                mv.visitVarInsn(argument.getOpcode(Opcodes.ILOAD), slot);
                slot += argument.getSize();
            }
            int invoke = isStatic ? Opcodes.INVOKESTATIC
                       : (n.access & Opcodes.ACC_PRIVATE) != 0 ? Opcodes.INVOKESPECIAL
                       : Opcodes.INVOKEVIRTUAL;
            // An interface has no native methods (JVMS 4.6), so the owner is a class.
            mv.visitMethodInsn(invoke, owner, PREFIX + n.name, n.descriptor, false);
            mv.visitInsn(Type.getReturnType(n.descriptor).getOpcode(Opcodes.IRETURN));
            mv.visitMaxs(0, 0);
            mv.visitEnd();
        }
    }
}
