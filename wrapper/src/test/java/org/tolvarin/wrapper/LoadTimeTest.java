package org.tolvarin.wrapper;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.InputStream;
import java.util.Arrays;
import java.util.HexFormat;
import java.util.List;
import java.util.Set;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

/** The tool as a Java agent: its options, and what it reads of each class the VM loads. */
class LoadTimeTest {
    @Test
    void optionsInAnyOrderRepeatable() throws Exception {
        LoadTime.Options options = LoadTime.parse("include=java.util.zip.*,jfr,exclude=a.B,include=sun.nio.ch.**,report=r.txt");
        assertEquals(List.of("java.util.zip.*", "sun.nio.ch.**"), options.includes());
        assertEquals(List.of("a.B"), options.excludes());
        assertTrue(options.jfr());
        assertEquals("r.txt", options.report());
    }

    @Test
    void noOptionsWrapByDefault() throws Exception {
        for (String text : new String[] {null, ""}) {
            LoadTime.Options options = LoadTime.parse(text);
            assertEquals(List.of(), options.includes());
            assertFalse(options.jfr());
            assertEquals(null, options.report());
        }
    }

    @ParameterizedTest(name = "[{0}] -> {1}")
    @CsvSource(delimiter = '|', quoteCharacter = '\'', value = {
        "bogus|option bogus: unknown (the options: include=PATTERN, exclude=PATTERN, jfr, report=PATH or report=none)",
        "jfr,|option \"\": unknown (the options: include=PATTERN, exclude=PATTERN, jfr, report=PATH or report=none)",
        "include|option include: needs a value",
        "report=|option report=: needs a value",
        "include=|option include=: not a class name, package.* or package.**",
        "exclude=a/B|option exclude=a/B: not a class name, package.* or package.**",
        "include=a.*.b|option include=a.*.b: not a class name, package.* or package.**",
        "jfr=yes|option jfr=yes: takes no value",
        "report=a,report=b|option report=b: given twice",
        "Include=a.B|option Include=a.B: unknown (the options: include=PATTERN, exclude=PATTERN, jfr, report=PATH or report=none)",
    })
    void badOptions(String text, String message) {
        NativeWrapper.UsageError error = assertThrows(NativeWrapper.UsageError.class, () -> LoadTime.parse(text));
        assertEquals(message, error.getMessage());
    }

    @ParameterizedTest(name = "{0} -> {1}")
    @CsvSource(delimiter = '|', value = {
        "7f1c2a000000-7f1c2a001000 r-xp 00001000 fe:01 123 /opt/agents/libtolvarin.so|true",
        "7f1c2a000000-7f1c2a001000 r-xp 00001000 fe:01 123 /opt/agents/libtolvarin.so (deleted)|true",
        "7f1c2a000000-7f1c2a001000 r--p 00000000 fe:01 123 /usr/lib/libtolvarin.so.1|true",
        "7f1c2a000000-7f1c2a001000 r--p 00000000 fe:01 123 /work/libtolvarin-x86_64.so|true",
        "7f1c2a000000-7f1c2a001000 r--p 00000000 fe:01 123 /work/libtolvarin/libother.so|false",
        "7f1c2a000000-7f1c2a001000 r--p 00000000 fe:01 123 /work/libtolvarin.jar|false",
        "7f1c2a000000-7f1c2a001000 r--p 00000000 fe:01 123 /work/tolvarin.so|false",
        "7f1c2a000000-7f1c2a001000 rw-p 00000000 00:00 0 [heap]|false",
    })
    void findsTheNativeAgentAmongTheMappedFiles(String line, boolean found) throws Exception {
        String maps = "55d0c0000000-55d0c0001000 r--p 00000000 fe:01 7 /usr/lib/jvm/java-17/bin/java\n" + line + "\n"
                      + "7f1c2b000000-7f1c2b001000 r--p 00000000 fe:01 9 /usr/lib/x86_64-linux-gnu/libc.so.6\n";
        assertEquals(found, LoadTime.mapsTheAgent(maps.getBytes("ISO-8859-1")));
        assertEquals(found, LoadTime.mapsTheAgent(line.getBytes("ISO-8859-1")), "as the last line, with no line end");
    }

    private static byte[] jdkClass(String name) throws Exception {
        try (InputStream in = Object.class.getResourceAsStream("/" + name.replace('.', '/') + ".class")) {
            return in.readAllBytes();
        }
    }

    /** The quick scan agrees with the whole read, on classes of the JDK with and without natives. */
    @ParameterizedTest
    @ValueSource(strings = {"java.lang.Object", "java.lang.String", "java.util.ArrayList", "java.util.zip.Inflater",
                            "java.util.zip.Adler32", "java.lang.Thread", "java.util.HashMap", "java.io.RandomAccessFile",
                            "java.lang.invoke.MethodHandle", "java.util.concurrent.ConcurrentHashMap"})
    void theQuickScanFindsWhatTheReadFinds(String name) throws Exception {
        byte[] bytes = jdkClass(name);
        ClassFiles.Info info = ClassFiles.read(bytes);
        boolean natives = info.methods.stream().anyMatch(m -> (m.access() & 0x0100) != 0);
        assertEquals(natives, ClassFiles.declaresNatives(bytes));
    }

    @Test
    void aTruncatedOrForeignFileHasNoNativesToTheScan() throws Exception {
        byte[] bytes = jdkClass("java.util.zip.Inflater");
        assertTrue(ClassFiles.declaresNatives(bytes));
        for (int length : new int[] {0, 4, 10, 100, bytes.length / 2}) {
            assertFalse(ClassFiles.declaresNatives(Arrays.copyOf(bytes, length)), "truncated at " + length);
        }
        assertFalse(ClassFiles.declaresNatives("not a class at all".getBytes("UTF-8")));
    }

    @Test
    void compilerIntrinsicsAreFoundAndNeverWrapped() throws Exception {
        byte[] bytes = jdkClass("java.util.zip.Adler32");
        ClassFiles.Info info = ClassFiles.read(bytes);
        assertEquals(Set.of("updateBytes(I[BII)I", "updateByteBuffer(IJII)I"), info.intrinsics);
        Wrap wrap = new Wrap(NativeWrapper.HOOK_TEMPLATE, "java.base", null, null, "calls", "jfr", info.intrinsics);
        int[] wrapped = {0};
        ClassFiles.Info after = ClassFiles.read(Rewriter.rewrite(bytes, wrap, wrapped));
        assertEquals(1, wrapped[0]);
        List<String> natives = after.methods.stream().filter(m -> (m.access() & 0x0100) != 0)
            .map(m -> m.name() + m.descriptor()).sorted().toList();
        assertEquals(List.of("updateByteBuffer(IJII)I", "updateBytes(I[BII)I", NativeWrapper.PREFIX + "update(II)I"),
                     natives);
    }

    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "|da39a3ee5e6b4b0d3255bfef95601890afd80709",
        "abc|a9993e364706816aba3e25717850c26c9cd0d89d",
        "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq|84983e441c3bd26ebaae4aa1f95129e5e54670f1",
    })
    void sha1OfTheStandardsVectors(String text, String digest) throws Exception {
        byte[] message = (text == null ? "" : text).getBytes("US-ASCII");
        assertEquals(digest, HexFormat.of().formatHex(ClassFiles.sha1(message)));
    }

    @Test
    void sha1OfAMillionAs() {
        byte[] million = new byte[1_000_000];
        Arrays.fill(million, (byte) 'a');
        assertEquals("34aa973cd4c4daa4f61eeb2bdbad27316534016f", HexFormat.of().formatHex(ClassFiles.sha1(million)));
    }
}
