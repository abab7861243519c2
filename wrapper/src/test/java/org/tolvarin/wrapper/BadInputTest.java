package org.tolvarin.wrapper;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.stream.Stream;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;
import java.util.zip.ZipOutputStream;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.objectweb.asm.ClassWriter;
import org.objectweb.asm.Opcodes;
import org.tolvarin.wrapper.rewrite.Protocol;

/**
 * Bad luck and bad input: every refusal is one line, and whatever the tool
 * refuses or fails at leaves the folder it works in as it was.
 */
class BadInputTest {
    static final String CLASS = "org/tolvarin/wrapper/SerialShapes$Methods.class";

    @TempDir
    Path dir;

    static byte[] withNatives() throws Exception {
        return SerialVersionUidTest.classFile(SerialShapes.Methods.class);
    }

    /** A class `name` with one native per descriptor, and a method of each name of `others`. */
    static byte[] generated(String name, List<String> descriptors, String... others) {
        ClassWriter writer = new ClassWriter(0);
        writer.visit(Opcodes.V17, Opcodes.ACC_PUBLIC, name, null, "java/lang/Object", null);
        for (String descriptor : descriptors) {
            writer.visitMethod(Opcodes.ACC_STATIC | Opcodes.ACC_NATIVE, "m", descriptor, null, null).visitEnd();
        }
        for (String other : others) {
            writer.visitMethod(Opcodes.ACC_STATIC | Opcodes.ACC_NATIVE, other, descriptors.get(0), null, null).visitEnd();
        }
        writer.visitEnd();
        return writer.toByteArray();
    }

    /** A jar of these entries, in this order; a name ending in / is a folder. */
    Path jar(String file, Map<String, byte[]> entries) throws IOException {
        Path jar = dir.resolve(file);
        try (ZipOutputStream out = new ZipOutputStream(Files.newOutputStream(jar))) {
            for (Map.Entry<String, byte[]> entry : entries.entrySet()) {
                out.putNextEntry(new ZipEntry(entry.getKey()));
                if (entry.getValue() != null) out.write(entry.getValue());
                out.closeEntry();
            }
        }
        return jar;
    }

    /** in.jar, of one class with natives. */
    Path nativesJar() throws Exception {
        Map<String, byte[]> entries = new LinkedHashMap<>();
        entries.put(CLASS, withNatives());
        return jar("in.jar", entries);
    }

    /** Every file, folder and link below the test's folder, with what it holds. */
    Map<String, String> snapshot() throws IOException {
        Map<String, String> all = new TreeMap<>();
        try (Stream<Path> walk = Files.walk(dir)) {
            for (Path path : (Iterable<Path>) walk::iterator) {
                String what;
                if (Files.isSymbolicLink(path)) {
                    what = "-> " + Files.readSymbolicLink(path);
                } else if (Files.isDirectory(path)) {
                    what = "folder";
                } else {
                    what = Integer.toHexString(java.util.Arrays.hashCode(Files.readAllBytes(path))) + " "
                           + Files.getLastModifiedTime(path);
                }
                all.put(dir.relativize(path).toString(), what);
            }
        }
        return all;
    }

    /** INPUT refused with exactly `message`, one line, and nothing written or changed. */
    void refused(Path input, Path output, String message) throws IOException {
        Map<String, String> before = snapshot();
        Refusal refusal = assertThrows(Refusal.class,
            () -> NativeWrapper.wrap(input, output, WrapOptions.defaults(), note -> {}));
        assertEquals(message, refusal.getMessage());
        assertFalse(refusal.getMessage().contains("\n"));
        assertEquals(before, snapshot());
    }

    static List<String> names(Path jar) throws IOException {
        try (ZipFile zip = new ZipFile(jar.toFile())) {
            List<String> names = new ArrayList<>();
            for (ZipEntry entry : Collections.list(zip.entries())) names.add(entry.getName());
            return names;
        }
    }

    // Names.

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "../x|../x: lies outside the folder",
        "a/../../b|a/../../b: lies outside the folder",
        "/abs|/abs: lies outside the folder",
        "a//b|a//b: is no plain relative path",
        "NUL|a\\u0000b: cannot be a file name here (Nul character not allowed)",
        "LONG|LONG: File name too long",
    })
    void aNameNoFolderCanHoldIsRefusedAndNothingWritten(String name, String message) throws Exception {
        String entry = name.equals("NUL") ? "a\0b" : name.equals("LONG") ? "x".repeat(300) : name;
        Map<String, byte[]> entries = new LinkedHashMap<>();
        entries.put(CLASS, withNatives());
        entries.put(entry, new byte[] {1});
        Path in = jar("in.jar", entries), out = dir.resolve("out");
        refused(in, out, out + ": " + message.replace("LONG", "x".repeat(300)));
    }

    @Test
    void aJarKeepsEveryNameExactly() throws Exception {
        List<String> odd = List.of("../x", "/abs", "a\0b", "r\u00e9sum\u00e9.txt", "x".repeat(300), "\u6587\u5b57");
        Map<String, byte[]> entries = new LinkedHashMap<>();
        entries.put(CLASS, withNatives());
        for (String name : odd) entries.put(name, name.getBytes(java.nio.charset.StandardCharsets.UTF_8));
        Path out = dir.resolve("out.jar");
        NativeWrapper.wrap(jar("in.jar", entries), out, WrapOptions.defaults(), note -> {});
        List<String> names = names(out);
        assertEquals(List.of(CLASS), names.subList(0, 1));
        assertEquals(odd, names.subList(1, 1 + odd.size()));
    }

    // Atomic output.

    /** A jar whose second class the rewriter cannot rewrite: the first is written by then. */
    Map<String, byte[]> failsLate() throws Exception {
        Map<String, byte[]> entries = new LinkedHashMap<>();
        entries.put(CLASS, withNatives());
        entries.put("resource.txt", new byte[100_000]);
        entries.put("p/Bad.class", generated("p/Bad", List.of("(Lunended)V")));
        return entries;
    }

    @Test
    void aLateFailureLeavesAnExistingJarAsItWasAndNoTrace() throws Exception {
        Path in = jar("in.jar", failsLate()), out = dir.resolve("out.jar");
        Files.write(out, new byte[] {'o', 'l', 'd'});
        Map<String, String> before = snapshot();
        Refusal refusal = assertThrows(Refusal.class,
            () -> NativeWrapper.wrap(in, out, WrapOptions.defaults(), note -> {}));
        assertEquals(in + "!/p/Bad.class: native m(Lunended)V: the VM refuses the class (an illegal descriptor), so it "
                     + "is not rewritten", refusal.getMessage());
        assertFalse(refusal.getMessage().contains("\n"));
        assertEquals(before, snapshot());
    }

    @Test
    void aLateFailureLeavesNoFolderBehind() throws Exception {
        Path in = jar("in.jar", failsLate());
        Map<String, String> before = snapshot();
        assertThrows(Refusal.class,
                     () -> NativeWrapper.wrap(in, dir.resolve("new/deeper/out"), WrapOptions.defaults(), note -> {}));
        assertEquals(before, snapshot());
    }

    @Test
    void aLateFailureLeavesAnExistingFolderAsItWas() throws Exception {
        Path in = jar("in.jar", failsLate()), out = dir.resolve("out");
        Files.createDirectories(out.resolve("org/tolvarin/wrapper"));
        Files.write(out.resolve(CLASS), new byte[] {'o', 'l', 'd'});
        Files.write(out.resolve("mine.txt"), new byte[] {'m'});
        Map<String, String> before = snapshot();
        assertThrows(Refusal.class, () -> NativeWrapper.wrap(in, out, WrapOptions.defaults(), note -> {}));
        assertEquals(before, snapshot());
    }

    @Test
    void theSameJarAsInputAndOutputIsWrappedInPlaceOrLeftAsItWas() throws Exception {
        Map<String, byte[]> good = new LinkedHashMap<>();
        good.put(CLASS, withNatives());
        Path same = jar("same.jar", good);
        assertEquals(2, NativeWrapper.wrap(same, dir.resolve("./same.jar"), WrapOptions.defaults(), note -> {}));
        assertTrue(names(same).contains("org/tolvarin/wrapper/zorvek_lumtrax_NativeCalls.class"));
        Path bad = jar("bad.jar", failsLate());
        byte[] original = Files.readAllBytes(bad);
        assertThrows(Refusal.class, () -> NativeWrapper.wrap(bad, bad, WrapOptions.defaults(), note -> {}));
        assertArrayEquals(original, Files.readAllBytes(bad));
        try (Stream<Path> files = Files.list(dir)) {
            assertEquals(2, files.count());
        }
    }

    @Test
    void theSameFolderAsInputAndOutputIsWrappedInPlace() throws Exception {
        Path folder = dir.resolve("classes");
        Files.createDirectories(folder.resolve("org/tolvarin/wrapper"));
        Files.write(folder.resolve(CLASS), withNatives());
        Files.write(folder.resolve("kept.txt"), new byte[] {'k'});
        assertEquals(2, NativeWrapper.wrap(folder, folder.resolve("."), WrapOptions.defaults(), note -> {}));
        assertTrue(Files.exists(folder.resolve("org/tolvarin/wrapper/zorvek_lumtrax_NativeCalls.class")));
        assertArrayEquals(new byte[] {'k'}, Files.readAllBytes(folder.resolve("kept.txt")));
        try (Stream<Path> files = Files.list(dir)) {
            assertEquals(1, files.count());  // nothing left beside it
        }
    }

    @Test
    void intoAnExistingFolderTheFilesOfTheSameNamesAreReplacedAndTheOthersKept() throws Exception {
        Path in = nativesJar(), out = dir.resolve("out");
        Files.createDirectories(out.resolve("org/tolvarin/wrapper"));
        Files.write(out.resolve(CLASS), new byte[] {'o', 'l', 'd'});
        Files.write(out.resolve("mine.txt"), new byte[] {'m'});
        NativeWrapper.wrap(in, out, WrapOptions.defaults(), note -> {});
        assertEquals(0xCAFEBABE, java.nio.ByteBuffer.wrap(Files.readAllBytes(out.resolve(CLASS))).getInt());
        assertArrayEquals(new byte[] {'m'}, Files.readAllBytes(out.resolve("mine.txt")));
    }

    // Symbolic links.

    @Test
    void aFolderOfOutputThatIsALinkIsRefusedAndNothingWrittenThere() throws Exception {
        Path in = nativesJar(), out = dir.resolve("out"), elsewhere = dir.resolve("elsewhere");
        Files.createDirectories(out);
        Files.createDirectories(elsewhere);
        Files.createSymbolicLink(out.resolve("org"), Path.of("../elsewhere"));
        refused(in, out, out + ": org: a symbolic link, which the tool writes nothing through");
        Files.delete(out.resolve("org"));
        Files.delete(out);
        Files.createSymbolicLink(out, Path.of("elsewhere"));
        refused(in, out, out + ": a symbolic link, which the tool writes nothing through");
    }

    @Test
    void aFileOfOutputThatIsALinkIsReplacedNotWrittenThrough() throws Exception {
        Path in = nativesJar(), out = dir.resolve("out"), victim = dir.resolve("victim.txt");
        Files.write(victim, new byte[] {'v'});
        Files.createDirectories(out.resolve("org/tolvarin/wrapper"));
        Files.createSymbolicLink(out.resolve(CLASS), Path.of("../../../../victim.txt"));
        NativeWrapper.wrap(in, out, WrapOptions.defaults(), note -> {});
        assertArrayEquals(new byte[] {'v'}, Files.readAllBytes(victim));
        assertFalse(Files.isSymbolicLink(out.resolve(CLASS)));
    }

    /** A folder INPUT holding the class and `link` -> `target`. */
    Path linked(String link, String target) throws Exception {
        Path in = dir.resolve("in");
        Files.createDirectories(in.resolve("org/tolvarin/wrapper"));
        Files.write(in.resolve(CLASS), withNatives());
        Files.createDirectories(dir.resolve("elsewhere"));
        Files.write(dir.resolve("elsewhere/secret.txt"), new byte[] {'s'});
        Files.createSymbolicLink(in.resolve(link), Path.of(target));
        return in;
    }

    /** Links out of INPUT are read through, as build trees have them: a file, and a package folder. */
    @Test
    void aLinkOfInputToElsewhereIsFollowed() throws Exception {
        Path in = linked("link.txt", "../elsewhere/secret.txt");
        Path other = dir.resolve("other/org/example");
        Files.createDirectories(other);
        Files.write(other.resolve("Gen.class"), generated("org/example/Gen", List.of("()V")));
        Files.createDirectories(in.resolve("org"));
        Files.createSymbolicLink(in.resolve("org/example"), other);
        Path out = dir.resolve("out.jar");
        NativeWrapper.wrap(in, out, WrapOptions.defaults(), note -> {});
        List<String> expected = new ArrayList<>(List.of("link.txt", "org/example/Gen.class", CLASS));
        expected.addAll(runtime("org/example/", false));
        assertEquals(expected, names(out));
    }

    @ParameterizedTest(name = "{0} -> {1}")
    @CsvSource(delimiter = '|', value = {
        "dangling|nothing|in/dangling: a symbolic link to nothing (nothing)",
        "org/loop|..|in/org/loop: a symbolic link to a folder that holds it",
    })
    void aLinkOfInputToNothingOrALoopIsRefused(String link, String target, String message) throws Exception {
        refused(linked(link, target), dir.resolve("out"), message.replace("in/", dir.resolve("in") + "/"));
    }

    /**
     * A class the VM refuses for its natives is not rewritten: at load time
     * it is left to the VM, whose error names the natives as the class does.
     */
    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "a native constructor|<init>|()V|0|an initializer cannot be native",
        "a native static initializer|<clinit>|()V|0|an initializer cannot be native",
        "a dot in the name|a.b|()V|0|an illegal method name",
        "a bad descriptor|m|(V|0|an illegal descriptor",
        "abstract|m|()V|1024|illegal modifiers",
        "public and private|m|()V|3|illegal modifiers",
        "in an interface|m|()V|512|illegal modifiers",
        "declared twice|m|()V|-1|it is declared twice",
    })
    void aClassTheVmRefusesForItsNativesIsNotRewritten(String what, String name, String descriptor, int flags,
                                                        String why) throws Exception {
        ClassWriter writer = new ClassWriter(0);
        int kind = flags == Opcodes.ACC_INTERFACE ? Opcodes.ACC_INTERFACE | Opcodes.ACC_ABSTRACT : 0;
        writer.visit(Opcodes.V17, Opcodes.ACC_PUBLIC | kind, "p/Refused", null, "java/lang/Object", null);
        int access = Opcodes.ACC_NATIVE | (flags > 0 && kind == 0 ? flags : Opcodes.ACC_STATIC);
        writer.visitMethod(access, name, descriptor, null, null).visitEnd();
        if (flags == -1) writer.visitMethod(access, name, descriptor, null, null).visitEnd();
        writer.visitEnd();
        Map<String, byte[]> entries = new LinkedHashMap<>();
        entries.put("p/Refused.class", writer.toByteArray());
        Path in = jar("in.jar", entries);
        refused(in, dir.resolve("out.jar"), in + "!/p/Refused.class: native " + name + descriptor
                                            + ": the VM refuses the class (" + why + "), so it is not rewritten");
    }

    @Test
    void aLinkOfInputThatStaysInsideIsFollowed() throws Exception {
        Path in = linked("copy.class", "org/tolvarin/wrapper/SerialShapes$Methods.class");
        Path out = dir.resolve("out.jar");
        NativeWrapper.wrap(in, out, WrapOptions.defaults(), note -> {});
        List<String> expected = new ArrayList<>(List.of("copy.class", CLASS));
        expected.addAll(runtime("org/tolvarin/wrapper/", false));
        assertEquals(expected, names(out));
    }

    // Memory: a resource of any size streams; a class file is held whole, up to a limit.

    @Test
    void aHugeResourceIsCopiedInLittleMemory() throws Exception {
        Path in = dir.resolve("in.jar");
        byte[] megabyte = new byte[1 << 20];
        try (ZipOutputStream zip = new ZipOutputStream(Files.newOutputStream(in))) {
            zip.putNextEntry(new ZipEntry(CLASS));
            zip.write(withNatives());
            zip.putNextEntry(new ZipEntry("zeros.bin"));
            for (int i = 0; i < 256; ++i) zip.write(megabyte);
        }
        assertTrue(Runtime.getRuntime().maxMemory() <= 64L << 20, "the tests run with -Xmx64m");
        Path out = dir.resolve("out.jar");
        assertEquals(2, NativeWrapper.wrap(in, out, WrapOptions.defaults(), note -> {}));
        try (ZipFile zip = new ZipFile(out.toFile()); InputStream zeros = zip.getInputStream(zip.getEntry("zeros.bin"))) {
            assertEquals(256L << 20, zeros.transferTo(OutputStream.nullOutputStream()));
        }
    }

    @Test
    void aClassFileLargerThanTheLimitIsRefused() throws Exception {
        Path in = dir.resolve("in.jar");
        byte[] megabyte = new byte[1 << 20];
        try (ZipOutputStream zip = new ZipOutputStream(Files.newOutputStream(in))) {
            zip.putNextEntry(new ZipEntry("Huge.class"));
            for (int i = 0; i < 65; ++i) zip.write(megabyte);
        }
        refused(in, dir.resolve("out.jar"), in + "!/Huge.class: larger than 64 MiB, more than any class file a VM loads");
    }

    // Names that would break the line.

    @Test
    void aNewlineInADescriptorIsShownNotPrinted() throws Exception {
        Map<String, byte[]> entries = new LinkedHashMap<>();
        entries.put("p/Odd.class", generated("p/Odd", List.of("(I\n)V"), "zorvek_lumtrax_m"));
        Path in = jar("in.jar", entries);
        refused(in, dir.resolve("out.jar"), in + "!/p/Odd.class: native m(I\\u000a)V: the VM refuses the class (an "
                                            + "illegal descriptor), so it is not rewritten");
    }

    // Releases: what the tool adds runs where the wrapped classes ran.

    /** A class of version `major` with one native. */
    static byte[] ofVersion(String name, int major) {
        ClassWriter writer = new ClassWriter(0);
        writer.visit(major, Opcodes.ACC_PUBLIC, name, null, "java/lang/Object", null);
        writer.visitMethod(Opcodes.ACC_STATIC | Opcodes.ACC_NATIVE, "m", "()V", null, null).visitEnd();
        writer.visitEnd();
        return writer.toByteArray();
    }

    /** The runtime's class files an output holds, in the package `folder`, in the order they are written. */
    static List<String> runtime(String folder, boolean jfr) {
        List<String> names = new ArrayList<>();
        for (String simple : Protocol.RUNTIME) names.add(folder + Protocol.PREFIX + simple + ".class");
        if (jfr) {
            for (String simple : Protocol.RUNTIME_JFR) names.add(folder + Protocol.PREFIX + simple + ".class");
        }
        return names;
    }

    static int major(byte[] classFile) {
        return (classFile[6] & 0xff) << 8 | (classFile[7] & 0xff);
    }

    @ParameterizedTest(name = "classes of versions {0}: the hook and the event at {1}")
    @CsvSource(delimiter = '|', value = {"52|52", "55|55", "61,52|52", "61,55|55", "50|52", "64|64"})
    void theHookAndTheEventAreWrittenAtTheLowestVersionOfTheWrappedClasses(String versions, int expected)
        throws Exception {
        Map<String, byte[]> entries = new LinkedHashMap<>();
        int i = 0;
        for (String version : versions.split(",")) {
            entries.put("p/C" + i + ".class", ofVersion("p/C" + i, Integer.parseInt(version)));
            ++i;
        }
        Path out = dir.resolve("out.jar");
        NativeWrapper.wrap(jar("in.jar", entries), out, WrapOptions.defaults().with(Option.JFR, null), note -> {});
        try (ZipFile zip = new ZipFile(out.toFile())) {
            for (String added : runtime("p/", true)) {
                try (InputStream in = zip.getInputStream(zip.getEntry(added))) {
                    assertEquals(expected, major(in.readAllBytes()), added);
                }
            }
        }
    }

    @Test
    void anOutputThatIsAFileOfTheOtherKindIsRefused() throws Exception {
        Path in = nativesJar(), file = dir.resolve("file"), folder = dir.resolve("folder.jar");
        Files.write(file, new byte[] {'f'});
        Files.createDirectories(folder);
        refused(in, file, file + ": is a file; an output not named .jar or .war is written as a folder");
        refused(in, folder, folder + ": is a folder; an output named .jar or .war is written as a jar file");
        assertTrue(Files.isRegularFile(file, LinkOption.NOFOLLOW_LINKS));
    }
}
