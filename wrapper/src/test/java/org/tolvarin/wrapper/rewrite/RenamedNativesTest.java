package org.tolvarin.wrapper.rewrite;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Member;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeMap;
import java.util.stream.Stream;

import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.objectweb.asm.ClassWriter;
import org.objectweb.asm.MethodVisitor;
import org.objectweb.asm.Opcodes;
import org.tolvarin.wrapper.classfile.ClassFileVersion;
import org.tolvarin.wrapper.classfile.ClassInfo;

/**
 * What each rewriter makes of a class's natives, at class file versions from
 * before the synthetic flag (Java 1.4, an attribute then) and before stack
 * map frames to this JDK's own: the renamed native private and synthetic, out
 * of the class's API; the wrapper declared as the native was, so overriding
 * happens on it; and a timed wrapper's unbound native taken back as an
 * untimed one's. Each against the original class, on the tool's writer and
 * on ASM, the oracle it is held to.
 */
class RenamedNativesTest {
    private static final String BASE = "p/Base", DERIVED = "p/Derived";

    /** Each native of Base: name, descriptor, flags. */
    private static final Object[][] NATIVES = {
        {"m", "()I", Opcodes.ACC_PUBLIC},
        {"add", "(II)I", Opcodes.ACC_PUBLIC | Opcodes.ACC_STATIC},
        {"locked", "(J)J", Opcodes.ACC_PROTECTED | Opcodes.ACC_FINAL | Opcodes.ACC_SYNCHRONIZED},
        {"inPackage", "(Ljava/lang/String;D)V", 0},
        {"own", "()V", Opcodes.ACC_PRIVATE | Opcodes.ACC_STATIC},
    };

    static Stream<Arguments> rewritersAndVersions() {
        // The tool's writer, and ASM's as the oracle it is held to.
        List<Rewriter> rewriters = List.of(Rewriters.of(ClassFileVersion.major(17)), new AsmRewriter());
        int here = ClassFileVersion.major(Runtime.version().feature());
        List<Arguments> cases = new ArrayList<>();
        for (Rewriter rewriter : rewriters) {
            for (int major : new int[] {Opcodes.V1_4, Opcodes.V1_5, Opcodes.V1_6, Opcodes.V1_8, Opcodes.V11, here}) {
                cases.add(Arguments.of(rewriter.getClass().getSimpleName(), rewriter, major));
            }
        }
        return cases.stream();
    }

    /** Base, with NATIVES; Derived, which extends it and declares m too. */
    private static Map<String, byte[]> originals(int major) {
        Map<String, byte[]> classes = new TreeMap<>();
        ClassWriter base = start(major, BASE, "java/lang/Object");
        for (Object[] n : NATIVES) base.visitMethod((int) n[2] | Opcodes.ACC_NATIVE, (String) n[0], (String) n[1], null, null).visitEnd();
        classes.put(BASE, end(base));
        ClassWriter derived = start(major, DERIVED, BASE);
        derived.visitMethod(Opcodes.ACC_PUBLIC | Opcodes.ACC_NATIVE, "m", "()I", null, null).visitEnd();
        classes.put(DERIVED, end(derived));
        return classes;
    }

    private static ClassWriter start(int major, String name, String superName) {
        ClassWriter writer = new ClassWriter(0);
        writer.visit(major, Opcodes.ACC_PUBLIC | Opcodes.ACC_SUPER, name, null, superName, null);
        MethodVisitor init = writer.visitMethod(Opcodes.ACC_PUBLIC, "<init>", "()V", null, null);
        init.visitCode();
        init.visitVarInsn(Opcodes.ALOAD, 0);
        init.visitMethodInsn(Opcodes.INVOKESPECIAL, superName, "<init>", "()V", false);
        init.visitInsn(Opcodes.RETURN);
        init.visitMaxs(1, 1);
        init.visitEnd();
        return writer;
    }

    private static byte[] end(ClassWriter writer) {
        writer.visitEnd();
        return writer.toByteArray();
    }

    /** The classes rewritten by `rewriter`, timed or not, with an event or not. */
    private static Map<String, byte[]> wrapped(Rewriter rewriter, Map<String, byte[]> originals, boolean timed,
                                               String event) throws Exception {
        WrapPlan plan = new WrapPlan(Hook.program(Protocol.HOOK_TEMPLATE), "renamed.jar", "0", null, event, timed,
                                     Protocol.COUNTER_FIELD, Protocol.RECORDING_FIELD, Set.of());
        Map<String, byte[]> classes = new TreeMap<>();
        for (Map.Entry<String, byte[]> c : originals.entrySet()) {
            classes.put(c.getKey(), rewriter.rewrite(c.getValue(), ClassInfo.read(c.getValue()), plan).bytes());
        }
        return classes;
    }

    /** A class loader of these classes alone, the tool's runtime from the test's. */
    private static final class Loader extends ClassLoader {
        private final Map<String, byte[]> classes;

        Loader(Map<String, byte[]> classes) {
            super(RenamedNativesTest.class.getClassLoader());
            this.classes = classes;
        }

        @Override
        protected Class<?> findClass(String name) throws ClassNotFoundException {
            byte[] bytes = classes.get(name.replace('.', '/'));
            if (bytes == null) throw new ClassNotFoundException(name);
            return defineClass(name, bytes, 0, bytes.length);
        }

        Class<?> load(String internalName) throws ClassNotFoundException {
            return loadClass(internalName.replace('/', '.'));
        }
    }

    /** A member as reflection shows it: modifiers, synthetic or not, name. */
    private static String shown(Member member) {
        return (Modifier.toString(member.getModifiers()) + (member.isSynthetic() ? " synthetic " : " ") + member.getName()).trim();
    }

    private static List<String> shown(Member[] members) {
        List<String> shown = new ArrayList<>();
        for (Member member : members) shown.add(shown(member));
        shown.sort(null);
        return shown;
    }

    /** Members as shown, but for "native": a wrapper is a Java method, and all else of it is as declared. */
    private static List<String> asJava(List<String> shown) {
        List<String> java = new ArrayList<>();
        for (String member : shown) java.add(member.replace("native ", ""));
        java.sort(null);
        return java;
    }

    private static List<String> sorted(String... members) {
        List<String> sorted = new ArrayList<>(Arrays.asList(members));
        sorted.sort(null);
        return sorted;
    }

    /**
     * The renamed natives private and synthetic, their other flags kept; the
     * wrappers with the natives' flags but native; the added field private
     * static final synthetic. So the public methods and fields are the
     * original's: reflection's getMethods() and getFields() as without the
     * tool (the wrappers, being Java, not native); getDeclaredMethods() and getDeclaredFields() show the tool's too,
     * marked synthetic.
     */
    @ParameterizedTest(name = "{0}, class file version {2}")
    @MethodSource("rewritersAndVersions")
    void theRenamedNativesAndTheFieldsArePrivateAndSynthetic(String name, Rewriter rewriter, int major) throws Exception {
        Map<String, byte[]> originals = originals(major);
        Class<?> original = new Loader(originals).load(BASE);
        Class<?> wrapped = new Loader(wrapped(rewriter, originals, false, null)).load(BASE);
        assertEquals(asJava(shown(original.getMethods())), asJava(shown(wrapped.getMethods())));
        assertEquals(shown(original.getFields()), shown(wrapped.getFields()));
        String renamed = Protocol.PREFIX;
        assertEquals(sorted("public native m", "public static native add", "protected final synchronized native locked",
                            "native inPackage", "private static native own"),
                     shown(original.getDeclaredMethods()));
        assertEquals(sorted("public m", "public static add", "protected final synchronized locked", "inPackage",
                            "private static own", "private native synthetic " + renamed + "m",
                            "private static native synthetic " + renamed + "add",
                            "private final synchronized native synthetic " + renamed + "locked",
                            "private native synthetic " + renamed + "inPackage",
                            "private static native synthetic " + renamed + "own"),
                     shown(wrapped.getDeclaredMethods()));
        assertEquals(List.of("private static final synthetic " + Protocol.COUNTER_FIELD), shown(wrapped.getDeclaredFields()));
    }

    /** The error of calling Base.m on a Derived, through Base's method: the native or wrapper that ran says which. */
    private static String callThroughBase(Map<String, byte[]> classes) throws Exception {
        Loader loader = new Loader(classes);
        Object derived = loader.load(DERIVED).getConstructor().newInstance();
        Method m = loader.load(BASE).getMethod("m");
        Throwable error = assertThrows(InvocationTargetException.class, () -> m.invoke(derived)).getCause();
        assertEquals(UnsatisfiedLinkError.class, error.getClass());
        return error.getMessage();
    }

    /**
     * Base and Derived both declare the native m: called through Base's, it
     * is Derived's that runs, wrapped as without the tool (the unbound error
     * names Derived's m): each class's wrapper overrides as its native did,
     * and calls its own renamed native.
     */
    @ParameterizedTest(name = "{0}, class file version {2}")
    @MethodSource("rewritersAndVersions")
    void overridingHappensOnTheWrappers(String name, Rewriter rewriter, int major) throws Exception {
        Map<String, byte[]> originals = originals(major);
        String control = callThroughBase(originals);
        assertEquals("'int p.Derived.m()'", control);
        String wrapped = callThroughBase(wrapped(rewriter, originals, false, null));
        assertTrue(wrapped.startsWith(control + ": ") && wrapped.contains(": p.Derived.m()I was wrapped"), wrapped);
    }

    /**
     * With time, with an event or without: an unbound native's error goes to
     * the hook first, which takes the call back and names the native, as
     * without time; the handler that adds a thrown call's time is only for
     * the natives that ran.
     */
    @ParameterizedTest(name = "{0}, class file version {2}")
    @MethodSource("rewritersAndVersions")
    void aTimedWrappersUnboundNativeGoesToTheHookAsAnUntimedOnes(String name, Rewriter rewriter, int major)
        throws Exception {
        Map<String, byte[]> originals = originals(major);
        String untimed = callThroughBase(wrapped(rewriter, originals, false, null));
        for (String event : new String[] {null, Protocol.EVENT_TEMPLATE}) {
            Map<String, byte[]> timed = wrapped(rewriter, originals, true, event);
            assertEquals(untimed, callThroughBase(timed), "event " + event);
            Method add = new Loader(timed).load(BASE).getMethod("add", int.class, int.class);
            Throwable error = assertThrows(InvocationTargetException.class, () -> add.invoke(null, 2, 3)).getCause();
            assertTrue(error.getMessage().startsWith("'int p.Base.add(int, int)': ")
                       && error.getMessage().contains(": p.Base.add(II)I was wrapped"), error.getMessage());
        }
    }
}
