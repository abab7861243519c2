package org.tolvarin.wrapper.rewrite;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.InputStream;
import java.lang.reflect.Field;
import java.net.URI;
import java.nio.file.FileSystem;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Collections;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.stream.Stream;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;
import org.objectweb.asm.Attribute;
import org.objectweb.asm.ByteVector;
import org.objectweb.asm.ClassWriter;
import org.objectweb.asm.Label;
import org.objectweb.asm.MethodVisitor;
import org.objectweb.asm.Opcodes;
import org.tolvarin.wrapper.classfile.ClassInfo;

/**
 * The tool's class-file writer: a static initializer's own code runs as it
 * did with the counters' set-up in front (its switches, handlers, frames,
 * line numbers, local variables and type annotations moved with it), on
 * class file versions from Java 1.1's to this JDK's; what it writes is what
 * the oracle, the tool's ASM rewriter, writes, member by member, for the
 * fixtures and every class of java.base with a native; and a class it cannot
 * rewrite in place is refused with the reason.
 */
class WrappingWriterTest {
    private static final int RUNNING = Runtime.version().feature();

    /**
     * A static initializer with all that names an offset of its code: a
     * tableswitch and a lookupswitch (padded by their offset), a handler,
     * a loop's frames, an uninitialized object on the stack at a branch,
     * line numbers (the stack trace's), local variables, type annotations
     * on a local, a new and a cast; and natives, one annotated, whose
     * parameters have names.
     */
    private static final String CLINIT = """
        import java.lang.annotation.*;

        public class Clinit {
            @Target(ElementType.TYPE_USE) @Retention(RetentionPolicy.RUNTIME) @interface Note {}

            static final String TRACE;
            static int line;

            static {
                StringBuilder trace = new StringBuilder();
                for (int i = 0; i < 7; ++i) {
                    switch (i) {
                        case 0: trace.append('a'); break;
                        case 1: trace.append('b'); break;
                        case 2: case 3: trace.append('c'); break;
                        default: trace.append('-');
                    }
                    switch (i * 1000) {
                        case 0: trace.append('x'); break;
                        case 5000: trace.append('y'); break;
                        default: break;
                    }
                }
                try {
                    @Note Object length = Integer.valueOf(trace.length());
                    Object made = new @Note Object();
                    throw new IllegalStateException(String.valueOf((@Note Object) length) + made.getClass().getName());
                } catch (IllegalStateException e) {
                    line = e.getStackTrace()[0].getLineNumber();
                    trace.append(e.getMessage());
                }
                Object sized = new StringBuilder(trace.length() > 3 ? "long" : "short");
                TRACE = trace + "/" + sized + "/" + line;
            }

            static native int n(int x);
            @Deprecated public static native String s(String text, long wide, double real, int[] many);
            native Object o(Object[][] o);
        }
        """;

    /** Records, enums and nestmates, with natives (a record has none of its own), from Java 16 on. */
    private static final String SHAPES = """
        public class Shapes {
            static final String TRACE = new R(3).toString() + java.util.Arrays.toString(E.values()) + new Inner().peek();
            private static int secret = 7;

            record R(int a) { static class Natives { static native int r(); } }
            enum E { A, B { native void b(); }; native int e(); }
            static class Inner {
                int peek() { return secret; }
                native void inner();
            }
            interface Api { static int id() { return 1; } }
        }
        """;

    static Stream<Arguments> releases() {
        return Stream.of(8, 11, RUNNING).distinct().map(Arguments::of);
    }

    /** The wrapping targets: counts alone, time with events (the most the wrappers do), and the JDK's, without and with time. */
    private static final Target COUNTS = new Target(Hook.program(Protocol.HOOK_TEMPLATE), null, false),
        TIMED_EVENTS = new Target(Hook.program(Protocol.HOOK_TEMPLATE), Protocol.EVENT_TEMPLATE, true),
        JDK = Target.jdk(false), JDK_TIMED = Target.jdk(true);

    private static Map<String, byte[]> fixtures(int release) {
        List<String> options = List.of("--release", Integer.toString(release), "-g", "-parameters");
        Map<String, byte[]> classes = new TreeMap<>(Compiled.of("Clinit", CLINIT, options));
        if (release >= 16) classes.putAll(Compiled.of("Shapes", SHAPES, options));
        return classes;
    }

    private static Map<String, byte[]> wrapped(Map<String, byte[]> classes, Target target, Rewriter rewriter)
        throws Exception {
        Map<String, byte[]> wrapped = new TreeMap<>();
        for (Map.Entry<String, byte[]> c : classes.entrySet()) {
            wrapped.put(c.getKey(), wrap(c.getValue(), target, rewriter));
        }
        return wrapped;
    }

    private static byte[] wrap(byte[] bytes, Target target, Rewriter rewriter) throws Exception {
        ClassInfo info = ClassInfo.read(bytes);
        WrapPlan plan = WrapPlan.of(info, bytes, target, "writer.jar");
        if (!WrapPlan.hasNativesToWrap(info)) return bytes;
        return rewriter == null ? Rewriters.rewrite(bytes, info, plan).bytes() : rewriter.rewrite(bytes, info, plan).bytes();
    }

    /** Each class's TRACE once its static initializer ran, loaded (and so verified) from `classes`. */
    private static Map<String, Object> traces(Map<String, byte[]> classes) throws Exception {
        ClassLoader loader = new ClassLoader(WrappingWriterTest.class.getClassLoader()) {
            @Override
            protected Class<?> findClass(String name) throws ClassNotFoundException {
                byte[] bytes = classes.get(name.replace('.', '/'));
                if (bytes == null) throw new ClassNotFoundException(name);
                return defineClass(name, bytes, 0, bytes.length);
            }
        };
        Map<String, Object> traces = new TreeMap<>();
        for (String name : classes.keySet()) {
            Class<?> c = Class.forName(name.replace('/', '.'), true, loader);
            for (Field field : c.getDeclaredFields()) {
                if (field.getName().equals("TRACE")) {
                    field.setAccessible(true);
                    traces.put(name, field.get(null));
                }
            }
        }
        return traces;
    }

    /** A static initializer's lines without its maxs, which the set-up may raise. */
    private static List<String> initializer(byte[] bytes) {
        List<String> lines = new ArrayList<>(CodeTrace.of(bytes).get("method <clinit>()V"));
        lines.removeIf(line -> line.startsWith("maxs "));
        return lines;
    }

    /**
     * The lines without the set-up: from its first instruction, after the
     * declaration and the handlers, to the store of the counters and the
     * nops that pad it.
     */
    private static List<String> withoutSetUp(List<String> lines) {
        int start = 0;
        while (lines.get(start).startsWith("access ") || lines.get(start).startsWith("try ")) ++start;
        int end = setUpEnd(lines);
        if (end < 0) return lines;  // a class with no native to wrap
        while (lines.get(end).equals(Integer.toString(Opcodes.NOP))) ++end;
        List<String> without = new ArrayList<>(lines.subList(0, start));
        without.addAll(lines.subList(end, lines.size()));
        return without;
    }

    @ParameterizedTest(name = "--release {0}")
    @MethodSource("releases")
    void theInitializerRunsAsBeforeWithEveryOffsetMovedWithItsCode(int release) throws Exception {
        Map<String, byte[]> originals = fixtures(release);
        Map<String, Object> control = traces(originals);
        assertTrue(control.get("Clinit").toString().startsWith("axbcc--y-9java.lang.Object/long/"), control.toString());
        for (Target target : new Target[] {COUNTS, TIMED_EVENTS}) {
            Map<String, byte[]> wrapped = wrapped(originals, target, null);
            // Loaded, so verified; the same results, the same line in the stack trace.
            assertEquals(control, traces(wrapped), "wrapped for " + target);
            for (String name : originals.keySet()) {
                if (!CodeTrace.of(originals.get(name)).containsKey("method <clinit>()V")) continue;
                assertEquals(initializer(originals.get(name)), withoutSetUp(initializer(wrapped.get(name))), name);
            }
        }
    }

    /** The set-up in front of any code is a multiple of 4 bytes: a switch's padding holds. */
    @Test
    void theSetUpIsAMultipleOfFourBytesLong() throws Exception {
        byte[] original = fixtures(8).get("Clinit");
        for (Target target : new Target[] {COUNTS, TIMED_EVENTS}) {
            int before = codeLength(original), after = codeLength(wrap(original, target, null));
            assertTrue(after > before && (after - before) % 4 == 0, before + " -> " + after);
        }
    }

    private static int codeLength(byte[] classFile) {
        ClassLayout layout = ClassLayout.of(classFile);
        for (ClassLayout.Method m : layout.methodSpans) {
            if (!layout.isText(m.name, "<clinit>")) continue;
            for (int at = m.attributes + 2; at < m.end; at += layout.attributeSize(at)) {
                if (layout.attributeIs(at, "Code")) return Bytes.u4(classFile, at + 10);
            }
        }
        throw new AssertionError("no static initializer");
    }

    /**
     * Class files from before stack map frames, and the first with them:
     * a static initializer with a switch, a handler, line numbers and a local.
     */
    static Stream<Arguments> oldVersions() {
        return Stream.of(Opcodes.V1_1, Opcodes.V1_2, Opcodes.V1_4, Opcodes.V1_5, Opcodes.V1_6, Opcodes.V1_7)
            .map(Arguments::of);
    }

    private static byte[] old(int version) {
        // A version's minor is above its major: Java 1.1's is 45.3.
        boolean frames = (version & 0xFFFF) >= Opcodes.V1_6;
        ClassWriter writer = new ClassWriter(frames ? ClassWriter.COMPUTE_FRAMES : ClassWriter.COMPUTE_MAXS);
        writer.visit(version, Opcodes.ACC_PUBLIC | Opcodes.ACC_SUPER, "Old", null, "java/lang/Object", null);
        writer.visitField(Opcodes.ACC_STATIC, "TRACE", "Ljava/lang/String;", null, null).visitEnd();
        writer.visitMethod(Opcodes.ACC_STATIC | Opcodes.ACC_NATIVE, "n", "(I)J", null, null).visitEnd();
        MethodVisitor mv = writer.visitMethod(Opcodes.ACC_STATIC, "<clinit>", "()V", null, null);
        mv.visitCode();
        Label start = new Label(), end = new Label(), handler = new Label(), done = new Label(), out = new Label();
        Label[] cases = {new Label(), new Label(), new Label()};
        mv.visitLabel(start);
        mv.visitLineNumber(10, start);
        mv.visitInsn(Opcodes.ICONST_1);
        mv.visitVarInsn(Opcodes.ISTORE, 0);
        mv.visitVarInsn(Opcodes.ILOAD, 0);
        mv.visitTableSwitchInsn(0, 2, out, cases);
        for (int i = 0; i < cases.length; ++i) {
            mv.visitLabel(cases[i]);
            mv.visitLdcInsn("case " + i);
            mv.visitFieldInsn(Opcodes.PUTSTATIC, "Old", "TRACE", "Ljava/lang/String;");
            mv.visitJumpInsn(Opcodes.GOTO, out);
        }
        mv.visitLabel(out);
        mv.visitTryCatchBlock(end, handler, handler, "java/lang/ArithmeticException");
        mv.visitLabel(end);
        mv.visitInsn(Opcodes.ICONST_1);
        mv.visitVarInsn(Opcodes.ILOAD, 0);
        mv.visitInsn(Opcodes.ICONST_1);
        mv.visitInsn(Opcodes.ISUB);
        mv.visitInsn(Opcodes.IDIV);
        mv.visitInsn(Opcodes.POP);
        mv.visitJumpInsn(Opcodes.GOTO, done);
        mv.visitLabel(handler);
        mv.visitLineNumber(20, handler);
        mv.visitInsn(Opcodes.POP);
        mv.visitFieldInsn(Opcodes.GETSTATIC, "Old", "TRACE", "Ljava/lang/String;");
        mv.visitLdcInsn(" caught");
        mv.visitMethodInsn(Opcodes.INVOKEVIRTUAL, "java/lang/String", "concat", "(Ljava/lang/String;)Ljava/lang/String;",
                           false);
        mv.visitFieldInsn(Opcodes.PUTSTATIC, "Old", "TRACE", "Ljava/lang/String;");
        mv.visitLabel(done);
        mv.visitInsn(Opcodes.RETURN);
        mv.visitLocalVariable("i", "I", null, start, done, 0);
        mv.visitMaxs(0, 0);
        mv.visitEnd();
        writer.visitEnd();
        return writer.toByteArray();
    }

    @ParameterizedTest(name = "class file version {0}")
    @MethodSource("oldVersions")
    void anOldClassFilesInitializerRunsAsBefore(int version) throws Exception {
        Map<String, byte[]> originals = Map.of("Old", old(version));
        Map<String, Object> control = traces(originals);
        assertEquals(Map.of("Old", "case 1 caught"), control);
        for (Target target : new Target[] {COUNTS, TIMED_EVENTS}) {
            Map<String, byte[]> wrapped = wrapped(originals, target, null);
            assertEquals(control, traces(wrapped));
            assertEquals(initializer(originals.get("Old")), withoutSetUp(initializer(wrapped.get("Old"))));
        }
    }

    /**
     * A trace compared across writers: the maxs of the class's own methods
     * left out (the oracle recomputes them, the writer copies them), and a
     * method without code (a renamed native) as a set of lines, whose
     * annotations each writer may put in another order.
     */
    private static Map<String, List<String>> comparable(byte[] classFile, byte[] original) {
        Map<String, List<String>> members = CodeTrace.of(classFile), own = CodeTrace.of(original);
        for (Map.Entry<String, List<String>> member : members.entrySet()) {
            List<String> lines = new ArrayList<>(member.getValue());
            if (member.getKey().equals("method <clinit>()V")) withoutPadding(lines);
            boolean code = lines.stream().anyMatch(line -> line.startsWith("maxs "));
            if (own.containsKey(member.getKey()) && !member.getKey().startsWith("method zorvek")) {
                lines.removeIf(line -> line.startsWith("maxs "));
            }
            if (!code) lines.sort(null);
            member.setValue(lines);
        }
        return members;
    }

    /** The nops that pad the writer's set-up, which the oracle's has none of. */
    private static void withoutPadding(List<String> lines) {
        int at = setUpEnd(lines);
        while (at >= 0 && at < lines.size() && lines.get(at).equals(Integer.toString(Opcodes.NOP))) lines.remove(at);
    }

    /** Where the set-up's store of the counters ends, or -1 where there is none. */
    private static int setUpEnd(List<String> lines) {
        for (int at = 0; at < lines.size(); ++at) {
            if (lines.get(at).startsWith(Opcodes.PUTSTATIC + " ") && lines.get(at).contains(Protocol.COUNTER_FIELD)) {
                return at + 1;
            }
        }
        return -1;
    }

    private static void assertSameAsTheOracle(String name, byte[] original, Target target) throws Exception {
        byte[] mine = wrap(original, target, null), oracle = wrap(original, target, new AsmRewriter());
        Map<String, List<String>> expected = comparable(oracle, original), actual = comparable(mine, original);
        assertEquals(expected.keySet(), actual.keySet(), name + " for " + target);
        for (String member : expected.keySet()) {
            assertEquals(expected.get(member), actual.get(member), name + " " + member + " for " + target);
        }
    }

    @ParameterizedTest(name = "--release {0}")
    @MethodSource("releases")
    void theFixturesAreWrappedAsTheOracleWrapsThem(int release) throws Exception {
        for (Map.Entry<String, byte[]> c : fixtures(release).entrySet()) {
            for (Target target : new Target[] {COUNTS, TIMED_EVENTS, JDK, JDK_TIMED}) assertSameAsTheOracle(c.getKey(), c.getValue(), target);
        }
        for (Arguments version : oldVersions().toList()) {
            int major = (int) version.get()[0];
            for (Target target : new Target[] {COUNTS, TIMED_EVENTS}) assertSameAsTheOracle("Old " + major, old(major), target);
        }
    }

    /** Every class of this JDK's java.base with a native to wrap, on each kind of hook. */
    @Test
    void javaBaseIsWrappedAsTheOracleWrapsIt() throws Exception {
        int compared = 0;
        FileSystem jrt = FileSystems.getFileSystem(URI.create("jrt:/"));
        List<Path> classes;
        try (Stream<Path> walk = Files.walk(jrt.getPath("/modules/java.base"))) {
            classes = walk.filter(p -> p.toString().endsWith(".class")).toList();
        }
        for (Path path : classes) {
            byte[] bytes = Files.readAllBytes(path);
            if (!WrapPlan.hasNativesToWrap(ClassInfo.read(bytes))) continue;
            for (Target target : new Target[] {COUNTS, TIMED_EVENTS, JDK, JDK_TIMED}) assertSameAsTheOracle(path.toString(), bytes, target);
            ++compared;
        }
        assertTrue(compared > 50, compared + " classes compared");
    }

    /**
     * Every class with a native of the real libraries the end-to-end tests run (Debian's), on each kind of program
     * hook: HDF5's two classes of 515 and 699 natives, and VTK's 2,600 classes of 47,000.
     */
    @ParameterizedTest(name = "{0}")
    @ValueSource(strings = {"zstd-jni", "sqlite-jdbc", "jna", "jarhdf5", "vtk9"})
    void aRealLibraryIsWrappedAsTheOracleWrapsIt(String library) throws Exception {
        Path jar = Paths.get("/usr/share/java", library + ".jar");
        assumeTrue(Files.isRegularFile(jar), "no " + jar);
        int compared = 0;
        try (ZipFile zip = new ZipFile(jar.toFile())) {
            for (ZipEntry entry : Collections.list(zip.entries())) {
                if (!entry.getName().endsWith(".class") || entry.getName().startsWith("META-INF/")) continue;
                byte[] bytes;
                try (InputStream in = zip.getInputStream(entry)) {
                    bytes = in.readAllBytes();
                }
                if (!WrapPlan.hasNativesToWrap(ClassInfo.read(bytes))) continue;
                for (Target target : new Target[] {COUNTS, TIMED_EVENTS}) assertSameAsTheOracle(entry.getName(), bytes, target);
                ++compared;
            }
        }
        assertTrue(compared > 0, "no class of " + jar + " has a native");
    }

    // Classes at the limits: a static initializer as long as code can be, a constant pool nearly full.

    /** A class with a native and a static initializer of `length` bytes of code (nops, then return). */
    private static byte[] longInitializer(int length, Attribute codeAttribute) {
        ClassWriter writer = new ClassWriter(0);
        writer.visit(Opcodes.V1_8, Opcodes.ACC_PUBLIC | Opcodes.ACC_SUPER, "Long", null, "java/lang/Object", null);
        writer.visitMethod(Opcodes.ACC_STATIC | Opcodes.ACC_NATIVE, "n", "()V", null, null).visitEnd();
        MethodVisitor mv = writer.visitMethod(Opcodes.ACC_STATIC, "<clinit>", "()V", null, null);
        mv.visitCode();
        for (int i = 1; i < length; ++i) mv.visitInsn(Opcodes.NOP);
        mv.visitInsn(Opcodes.RETURN);
        if (codeAttribute != null) mv.visitAttribute(codeAttribute);
        mv.visitMaxs(0, 0);
        mv.visitEnd();
        writer.visitEnd();
        return writer.toByteArray();
    }

    /** A class with a native and `constants` constants in its pool. */
    private static byte[] fullPool(int constants) {
        ClassWriter writer = new ClassWriter(0);
        writer.visit(Opcodes.V1_8, Opcodes.ACC_PUBLIC | Opcodes.ACC_SUPER, "Full", null, "java/lang/Object", null);
        writer.visitMethod(Opcodes.ACC_STATIC | Opcodes.ACC_NATIVE, "n", "()V", null, null).visitEnd();
        for (int value = 0; writer.newConst(value) < constants; ++value) continue;
        writer.visitEnd();
        return writer.toByteArray();
    }

    /** An attribute of code that names offsets of it, which the writer does not know how to move. */
    private static final Attribute RANGES = new Attribute("CharacterRangeTable") {
        @Override
        public boolean isCodeAttribute() {
            return true;
        }

        @Override
        protected ByteVector write(ClassWriter classWriter, byte[] code, int codeLength, int maxStack, int maxLocals) {
            return new ByteVector().putShort(0);
        }
    };

    static Stream<Arguments> refused() {
        return Stream.of(
            Arguments.of("an initializer of 65,535 bytes", longInitializer(65_535, null),
                         "cannot be rewritten: its static initializer would pass 65535 bytes of code"),
            Arguments.of("an initializer whose set-up would pass the limit", longInitializer(65_535 - 8, null),
                         "cannot be rewritten: its static initializer would pass 65535 bytes of code"),
            Arguments.of("a constant pool nearly full", fullPool(65_520),
                         "cannot be rewritten: its constant pool would pass 65535 entries"),
            Arguments.of("an attribute of the initializer's code it cannot move", longInitializer(10, RANGES),
                         "cannot be rewritten: its static initializer's code has an attribute the tool cannot move, "
                         + "CharacterRangeTable"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("refused")
    void aClassItCannotRewriteInPlaceIsRefusedWithTheReason(String what, byte[] bytes, String reason) throws Exception {
        ClassInfo info = ClassInfo.read(bytes);
        WrapPlan plan = WrapPlan.of(info, bytes, COUNTS, "writer.jar");
        assertEquals(reason, assertThrows(Unwrappable.class, () -> Rewriters.rewrite(bytes, info, plan)).getMessage());
    }

    /** Just inside the limits, the class is wrapped, loads and runs its initializer. */
    @Test
    void aClassJustInsideTheLimitsIsWrapped() throws Exception {
        for (byte[] bytes : new byte[][] {longInitializer(65_535 - 200, null), fullPool(65_300)}) {
            String name = ClassInfo.read(bytes).name();
            byte[] wrapped = wrap(bytes, COUNTS, null);
            assertNotNull(traces(Map.of(name, wrapped)));
            assertTrue(CodeTrace.of(wrapped).containsKey("method " + Protocol.PREFIX + "n()V"), name);
        }
    }
}
