package org.tolvarin.wrapper;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ObjectStreamClass;
import java.lang.reflect.Field;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.objectweb.asm.ClassReader;
import org.objectweb.asm.ClassWriter;
import org.objectweb.asm.Opcodes;

/** The public entry point, on folders of the test's own classes. */
class WrapTest {
    @TempDir
    Path dir;

    /** A folder holding the class files of `types` alone. */
    private Path input(Class<?>... types) throws Exception {
        Path in = dir.resolve("in");
        for (Class<?> type : types) {
            Path file = in.resolve(type.getName().replace('.', '/') + ".class");
            Files.createDirectories(file.getParent());
            Files.write(file, SerialVersionUidTest.classFile(type));
        }
        return in;
    }

    /** The class of that name from `folder` alone, not initialised. */
    private static Class<?> load(Path folder, Class<?> type) throws Exception {
        URLClassLoader loader = new URLClassLoader(new URL[] {folder.toUri().toURL()}, ClassLoader.getPlatformClassLoader());
        return Class.forName(type.getName(), false, loader);
    }

    private static List<String> methods(Class<?> type) {
        List<String> names = new ArrayList<>();
        for (Method method : type.getDeclaredMethods()) {
            names.add((Modifier.isNative(method.getModifiers()) ? "native " : "") + method.getName());
        }
        names.sort(null);
        return names;
    }

    @Test
    void wrapsAndKeepsTheSerialVersionUid() throws Exception {
        Path out = dir.resolve("out");
        List<String> notes = new ArrayList<>();
        assertEquals(2, NativeWrapper.wrap(input(SerialShapes.Methods.class), out, WrapOptions.defaults(), notes::add));
        assertEquals(List.of(), notes);
        Class<?> wrapped = load(out, SerialShapes.Methods.class);
        assertEquals(List.of("a", "d", "f", "hidden", "m", "n", "native zorvek_lumtrax_m", "native zorvek_lumtrax_n"),
                     methods(wrapped));
        assertEquals(ObjectStreamClass.lookup(SerialShapes.Methods.class).getSerialVersionUID(),
                     ObjectStreamClass.lookup(wrapped).getSerialVersionUID());
    }

    /** A record's and an enum's serialVersionUID is 0 unless declared: the wrapped ones declare none either. */
    @Test
    void recordsAndEnumsKeepTheirSerialVersionUidOfZero() throws Exception {
        Path out = dir.resolve("out"), in = input(Point.class, Colour.class, Colour.GREEN.getClass());
        Path point = in.resolve(Point.class.getName().replace('.', '/') + ".class");
        ClassWriter writer = new ClassWriter(0);
        new ClassReader(Files.readAllBytes(point)).accept(writer, 0);
        writer.visitMethod(Opcodes.ACC_STATIC | Opcodes.ACC_NATIVE, "norm", "(II)I", null, null).visitEnd();
        Files.write(point, writer.toByteArray());
        NativeWrapper.wrap(in, out, WrapOptions.defaults(), note -> {});
        for (Class<?> type : List.of(Point.class, Colour.class)) {
            Class<?> wrapped = load(out, type);
            assertEquals(List.of(), fieldsNamed(wrapped, "serialVersionUID"), type.getName());
            assertEquals(0L, ObjectStreamClass.lookup(type).getSerialVersionUID(), type.getName());
            assertEquals(0L, ObjectStreamClass.lookup(wrapped).getSerialVersionUID(), type.getName());
        }
    }

    private static List<String> fieldsNamed(Class<?> type, String name) {
        List<String> found = new ArrayList<>();
        for (Field field : type.getDeclaredFields()) {
            if (field.getName().equals(name)) found.add(field.toString());
        }
        return found;
    }

    @Test
    void theAddedFieldsNeverClashWithTheClassesOwn() throws Exception {
        Path out = dir.resolve("out");
        NativeWrapper.wrap(input(Clashing.class), out, WrapOptions.defaults().with(Option.JFR, null), note -> {});
        Class<?> wrapped = load(out, Clashing.class);
        List<String> fields = new ArrayList<>();
        for (Field field : wrapped.getDeclaredFields()) fields.add(field.getName());
        fields.sort(null);
        assertEquals(List.of("serialVersionUID", "zorvek_lumtrax_calls$$", "zorvek_lumtrax_calls$0",
                             "zorvek_lumtrax_jfr$", "zorvek_lumtrax_jfr$$"), fields);
    }

    @Test
    void aNativeWhosePrefixedNameIsTakenIsRefused() throws Exception {
        Path in = input(Taken.class), out = dir.resolve("out");
        Refusal refusal = assertThrows(Refusal.class,
            () -> NativeWrapper.wrap(in, out, WrapOptions.defaults(), note -> {}));
        assertEquals(in + "/org/tolvarin/wrapper/WrapTest$Taken.class: native add(II)I cannot be renamed: the class "
                     + "already declares zorvek_lumtrax_add(II)I", refusal.getMessage());
        assertFalse(Files.exists(out));
    }

    @Test
    void aClassWhoseMethodListIsLongerThanAConstantCanHoldIsWrapped() throws Exception {
        // 700 natives of 100-character names: their list, about 74 KB, takes two texts in the class.
        org.objectweb.asm.ClassWriter writer = new org.objectweb.asm.ClassWriter(0);
        writer.visit(org.objectweb.asm.Opcodes.V17, org.objectweb.asm.Opcodes.ACC_PUBLIC, "p/Many", null,
                     "java/lang/Object", null);
        for (int i = 0; i < 700; ++i) {
            writer.visitMethod(org.objectweb.asm.Opcodes.ACC_STATIC | org.objectweb.asm.Opcodes.ACC_NATIVE,
                               String.format("n%099d", i), "(I)I", null, null).visitEnd();
        }
        writer.visitEnd();
        Path in = dir.resolve("in/p/Many.class"), out = dir.resolve("out");
        Files.createDirectories(in.getParent());
        Files.write(in, writer.toByteArray());
        assertEquals(700, NativeWrapper.wrap(dir.resolve("in"), out, WrapOptions.defaults(), note -> {}));
        URLClassLoader loader = new URLClassLoader(new URL[] {out.toUri().toURL()}, ClassLoader.getPlatformClassLoader());
        Class<?> wrapped = Class.forName("p.Many", true, loader);
        // The last one, unbound here, is named whole: the hook found it in the list.
        String last = String.format("n%099d", 699);
        Method method = wrapped.getDeclaredMethod(last, int.class);
        method.setAccessible(true);
        Throwable error = assertThrows(InvocationTargetException.class, () -> method.invoke(null, 1)).getCause();
        assertEquals(UnsatisfiedLinkError.class, error.getClass());
        assertTrue(error.getMessage().endsWith(": p.Many." + last + "(I)I was wrapped, and its native code binds only with the agent"),
                   error.getMessage());
    }

    @Test
    void reWrappingAWrappedFolderChangesNothing() throws Exception {
        Path once = dir.resolve("once"), twice = dir.resolve("twice");
        NativeWrapper.wrap(input(SerialShapes.Methods.class), once, WrapOptions.defaults(), note -> {});
        assertEquals(0, NativeWrapper.wrap(once, twice, WrapOptions.defaults(), note -> {}));
        String file = SerialShapes.Methods.class.getName().replace('.', '/') + ".class";
        assertArrayEquals(Files.readAllBytes(once.resolve(file)), Files.readAllBytes(twice.resolve(file)));
    }

    @Test
    void aFolderWithNothingToWrapIsLeftAsItIsInPlace() throws Exception {
        Path in = input(SerialShapes.Plain.class);
        Path file = in.resolve(SerialShapes.Plain.class.getName().replace('.', '/') + ".class");
        Files.setLastModifiedTime(file, java.nio.file.attribute.FileTime.fromMillis(1_000_000_000_000L));
        assertEquals(0, NativeWrapper.wrap(in, in, WrapOptions.defaults(), note -> {}));
        assertEquals(1_000_000_000_000L, Files.getLastModifiedTime(file).toMillis());
        try (var files = Files.walk(in)) {
            assertEquals(1, files.filter(Files::isRegularFile).count());
        }
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "a.*.b|exclude a.*.b: not a class name, package.* or package.**",
        "|exclude : not a class name, package.* or package.**",
    })
    void aBadPatternIsRefused(String pattern, String message) throws Exception {
        InvalidOption refusal = assertThrows(InvalidOption.class,
            () -> WrapOptions.defaults().with(Option.EXCLUDE, pattern == null ? "" : pattern));
        assertEquals(message, refusal.getMessage());
    }

    @Test
    void aPatternThatMatchesNothingIsANote() throws Exception {
        List<String> notes = new ArrayList<>();
        Path in = input(SerialShapes.Methods.class);
        NativeWrapper.wrap(in, dir.resolve("out"), WrapOptions.defaults().with(Option.EXCLUDE, "com.example.*"), notes::add);
        assertEquals(List.of("--exclude com.example.* matches no class in " + in), notes);
    }

    @Test
    void aMissingInputIsRefused() {
        Path in = dir.resolve("missing");
        Refusal refusal = assertThrows(Refusal.class,
            () -> NativeWrapper.wrap(in, dir.resolve("out"), WrapOptions.defaults(), note -> {}));
        assertEquals(in + ": no such directory or jar", refusal.getMessage());
    }

    /** A record, which the test gives a native (Java has none, other languages may). */
    record Point(int x, int y) implements java.io.Serializable {}

    /** An enum with a native, and a constant with a body of its own. */
    enum Colour {
        RED, GREEN {
            @Override
            int shade() {
                return 2;
            }
        };

        int shade() {
            return 1;
        }

        static native int mix(int a, int b);
    }

    /** Fields named like the tool's own. */
    @SuppressWarnings("unused")
    static class Clashing implements java.io.Serializable {
        private static final long serialVersionUID = 1L;
        static int zorvek_lumtrax_calls$0;
        boolean zorvek_lumtrax_jfr$;

        static native int add(int a, int b);
    }

    /** A native whose prefixed name the class already has. */
    @SuppressWarnings("unused")
    static class Taken {
        static native int add(int a, int b);

        static int zorvek_lumtrax_add(int a, int b) {
            return a + b;
        }
    }
}
