package org.tolvarin.wrapper.runtime;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.reflect.Method;
import java.util.List;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** What the runtime writes: names as a person reads them, times in the unit that fits, the paths it is given. */
class NativeCallsReportTest {
    /** The tool's list of methods, as the rewriters put it into a class (the rewrite package's own). */
    private static String methodList(List<String> names, List<String> descriptors) throws Exception {
        Method list = Class.forName("org.tolvarin.wrapper.rewrite.WrapPlan").getDeclaredMethod("methodList", List.class,
                                                                                              List.class);
        list.setAccessible(true);
        return (String) list.invoke(null, names, descriptors);
    }

    @Test
    void aListOfMethodsReadsBackAsTheToolWroteItWhateverTheNamesHold() throws Exception {
        List<String> names = List.of("plain", "line\nend", "back\\slash", "both\\n\n", "(paren");
        List<String> descriptors = List.of("()V", "(La\nb;)V", "(Lc\\d;)I", "()J", "(I)V");
        String[] fields = NativeCalls.fields(methodList(names, descriptors));
        assertEquals(10, fields.length);
        for (int i = 0; i < names.size(); ++i) {
            assertEquals(names.get(i), fields[2 * i]);
            assertEquals(descriptors.get(i), fields[2 * i + 1]);
        }
    }

    @ParameterizedTest(name = "{0}.{1}{2} -> {3}")
    @CsvSource(delimiter = '|', value = {
        "org.sqlite.core.NativeDB|step|(J)I|org.sqlite.core.NativeDB.step(long)",
        "Shapes|mix|(BSCIJFDZ)J|Shapes.mix(byte, short, char, int, long, float, double, boolean)",
        "a.B|m|()V|a.B.m()",
        "a.B|m|(Ljava/lang/String;[[I[Ljava/lang/Object;)V|a.B.m(String, int[][], Object[])",
        "a.B|m|(Ljava/lang/invoke/MethodHandle;Ljava/nio/ByteBuffer;)V|a.B.m(java.lang.invoke.MethodHandle, java.nio.ByteBuffer)",
        "a.B$C|m|(La/B$C;)V|a.B$C.m(a.B$C)",
        "a.B|m|(Q)V|a.B.m(Q)V",
        "a.B|m|(La/B)V|a.B.m(La/B)V",
    })
    void aSignatureIsAsTheJavaSourceNamesIt(String owner, String name, String descriptor, String signature) {
        assertEquals(signature, NativeCallsReport.signature(owner, name, descriptor));
    }

    @ParameterizedTest(name = "{0} ns -> {1}")
    @CsvSource({
        "0,0 ns", "393,393 ns", "999,999 ns", "1000,1.00 \u00b5s", "4700,4.70 \u00b5s", "12345,12.3 \u00b5s",
        "999600,1.00 ms", "50190000,50.2 ms", "203000000,203 ms", "12300000000,12.3 s", "7200000000000,7200 s",
    })
    void aTimeIsInTheUnitThatFitsItInThreeFigures(long nanos, String shown) {
        String written = NativeCallsReport.duration(nanos);
        assertEquals(shown, written.replace(" us", " \u00b5s"));
    }

    @ParameterizedTest(name = "{0} -> {1}")
    @CsvSource({"10s,10000", "500ms,500", "2m,120000", "1h,3600000", "0s,0", "s,-1", "10,-1", "1.5s,-1", "-1s,-1",
                "10S,-1", "10 s,-1", "'',-1", "9999999999s,-1"})
    void aDurationIsDigitsAndAUnit(String text, long millis) {
        assertEquals(millis, NativeCallsReport.duration(text));
    }

    @ParameterizedTest(name = "{0} ns -> bucket {1}")
    @CsvSource({"0,0", "1,0", "2,1", "3,1", "4,2", "1023,9", "1024,10", "2147483647,30", "2147483648,31",
                "9223372036854775807,31"})
    void aCallGoesToTheBucketOfItsLengthsPowerOfTwo(long nanos, int bucket) {
        assertEquals(bucket, NativeCalls.bucket(nanos));
    }

    @Test
    void aPercentileIsTheTopOfItsBucketAtMostTheLongest() {
        NativeCallsReport.Native one = new NativeCallsReport.Native("o", "C", "m", "()V", "0", 1);
        one.buckets = new long[NativeCalls.BUCKETS];
        one.buckets[8] = 98;  // 256 to 511 ns
        one.buckets[20] = 2;  // about 1 ms
        one.calls = 100;
        one.longest = 1_500_000;
        assertEquals(511, one.percentile(0.5));
        assertEquals(511, one.percentile(0.98));
        assertEquals(1_500_000, one.percentile(0.99), "the top of bucket 20 is past the longest");
        assertEquals(1_500_000, one.percentile(1.0));
    }

    @Test
    void aPathTakesTheProcessTheStartAndTheHost() {
        String pid = NativeCallsReport.pid();
        assertEquals("r-" + pid + ".json", NativeCallsReport.expand("r-%p.json"));
        assertEquals("100%", NativeCallsReport.expand("100%%"));
        assertEquals("a%zb", NativeCallsReport.expand("a%zb"));
        assertEquals("at-" + NativeCallsReport.host(), NativeCallsReport.expand("at-%hn"));
        assertTrue(NativeCallsReport.expand("%t.txt").matches("[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}\\.txt"));
    }

    @Test
    void aNameIsShownOnOneLineAndInItsOwnDirection() {
        assertEquals("w.\\u202eRTL.x\\u000aY", NativeCallsReport.printable("w.\u202eRTL.x\nY"));
        assertEquals("\u05e9\u05dc\u05d5\u05dd.plain", NativeCallsReport.printable("\u05e9\u05dc\u05d5\u05dd.plain"));
    }

    /**
     * A class whose natives' names hold a line end (other JVM languages,
     * generated code), registered as a wrapped class's static initializer
     * registers: each native keeps its own name and calls, in the text and
     * the JSON. (This VM's registry: its report is told to be none.)
     */
    @Test
    void namesWithLineEndsKeepTheirNativesApart() throws Exception {
        NativeCallsReport.atLoadTime("none", 0, false, null);
        String methods = methodList(List.of("line\nend", "last"), List.of("()I", "()I"));
        java.util.concurrent.atomic.AtomicLongArray counters = NativeCalls.counters("odd\njar", "w.Shift", "f1", methods);
        for (int i = 0; i < 3; ++i) NativeCalls.count(counters, 1);
        NativeCallsReport.Snapshot snapshot = NativeCallsReport.snapshot(true);
        NativeCallsReport.Native last = null;
        for (NativeCallsReport.Native called : snapshot.natives) {
            if (called.owner.equals("w.Shift")) last = called;
        }
        assertEquals("last", last.name);
        assertEquals(3, last.calls);
        assertEquals("odd\njar", last.origin);
        String text = NativeCallsReport.text(snapshot);
        // Other tests in this VM may have timed the registry, which adds
        // columns: the escaped names are what is checked here.
        assertTrue(text.contains("native calls in odd\\u000ajar:\n"), text);
        assertTrue(text.matches("(?s).*\n +3  .*w\\.Shift\\.last\\(\\)\n.*"), text);
        String json = NativeCallsReport.json(snapshot);
        assertTrue(json.contains("{\"origin\": \"odd\\u000ajar\", \"class\": \"w.Shift\", \"name\": \"last\""), json);
        NativeCalls.count(counters, 0);
        String again = NativeCallsReport.text(NativeCallsReport.snapshot(true));
        assertTrue(again.matches("(?s).*\n +1  .*w\\.Shift\\.line\\\\u000aend\\(\\)\n.*"), again);
    }

    @Test
    void aRunThatWrappedNothingSaysSo() {
        NativeCallsReport.Snapshot none = new NativeCallsReport.Snapshot(true);
        assertEquals("native calls: no class with natives was wrapped\n", NativeCallsReport.text(none));
        none.wrapped = 12;
        assertEquals("native calls: none, of 12 natives wrapped\n", NativeCallsReport.text(none));
        none.wrapped = 1;
        assertEquals("native calls: none, of 1 native wrapped\n", NativeCallsReport.text(none));
        assertArrayEquals(new Object[0], none.natives.toArray());
    }
}
