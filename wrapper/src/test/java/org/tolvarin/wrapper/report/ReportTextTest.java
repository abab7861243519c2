package org.tolvarin.wrapper.report;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.Random;
import java.util.stream.Stream;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.tolvarin.wrapper.runtime.RuntimeReports;
import org.tolvarin.wrapper.runtime.RuntimeReports.Row;

/**
 * The tool's text of one run is the runtime's own: a snapshot made by hand,
 * written by the runtime as JSON and as text, and the tool's rendering of
 * that JSON, held equal; the JSON comes out of the tool as it went in.
 */
class ReportTextTest {
    /** A row with time: `buckets` given as bucket, count pairs. */
    private static Row timed(String origin, String owner, String name, String descriptor, long calls, long nanos,
                             long longest, int... buckets) {
        long[] counts = new long[Report.Time.BUCKETS];
        for (int i = 0; i < buckets.length; i += 2) counts[buckets[i]] = buckets[i + 1];
        return new Row(origin, owner, name, descriptor, "0123456789abcdef", 1, calls, nanos, longest, counts);
    }

    static Stream<Arguments> snapshots() {
        return Stream.of(
            Arguments.of("nothing wrapped", true, 0, List.of(), List.of()),
            Arguments.of("none called", true, 12, List.of("include=java.lang.Thread: 1 class with natives it names was"
                                                           + " loaded before the agent started, so not wrapped"), List.of()),
            Arguments.of("one native wrapped", true, 1, List.of(), List.of(Row.of("a.jar", "A", "m", "()V", 1, 1))),
            Arguments.of("by calls, then by signature, versions apart", true, 9,
                         List.of("2 versions of gen2.X in classes, counted apart"), List.of(
                Row.of("classes", "gen2.X", "fast", "(I)I", 1, 2), Row.of("classes", "gen2.X", "extra", "()I", 2, 1),
                Row.of("classes", "gen2.X", "fast", "(I)I", 2, 1), Row.of("shapes.jar", "Shapes", "add", "(II)I", 1, 2),
                Row.of("shapes.jar", "Shapes", "greet", "(Ljava/lang/String;)Ljava/lang/String;", 1, 1),
                Row.of("shapes.jar", "Shapes", "mix", "(BSCIJFDZ)J", 1, 1234567),
                Row.of("shapes.jar", "Shapes", "reversed", "([I)[I", 1, 2))),
            Arguments.of("not the last report", false, 3, List.of(), List.of(Row.of("a.jar", "A", "m", "()V", 1, 5))),
            Arguments.of("with time, a native without beside it", true, 4, List.of(), List.of(
                timed("sleeper.jar", "Sleeper", "nap", "(I)V", 1, 50_190_000, 50_190_000, 25, 1),
                timed("sleeper.jar", "Sleeper", "quick", "(I)I", 10, 4_700, 1_999, 8, 9, 10, 1),
                Row.of("sleeper.jar", "Sleeper", "untimed", "()V", 1, 3),
                timed("x.jar", "X", "short", "()V", 3, 0, 0),
                timed("x.jar", "X", "slow", "()V", 100, 7_200_000_000_000L, 900_000_000_000L, 30, 98, 31, 2))),
            Arguments.of("odd names on one line and in their own direction", true, 2,
                         List.of("not wrapped: a.\u202eB\nC in we \"q\",<&>\u00fc: why"), List.of(
                Row.of("we \"q\",<&>\u00fc", "a.\u202eB\nC", "line\nend", "(Lx\u2066y;)V", 1, 7),
                Row.of("we \"q\",<&>\u00fc", "\u05e9\u05dc\u05d5\u05dd", "m\u007f", "()V", 1, 1))));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("snapshots")
    void oneRunsTextIsTheRuntimes(String what, boolean last, int wrapped, List<String> notes, List<Row> rows)
        throws Exception {
        RuntimeReports.Written written = RuntimeReports.of(last, wrapped, notes, rows);
        Report report = ReportReader.parse(written.json());
        assertEquals(written.text(), Form.TEXT.render(report, RuntimeReports.micro()));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("snapshots")
    void oneRunsJsonComesOutAsItWentIn(String what, boolean last, int wrapped, List<String> notes, List<Row> rows)
        throws Exception {
        String json = RuntimeReports.of(last, wrapped, notes, rows).json();
        assertEquals(json, Form.JSON.render(ReportReader.parse(json), "\u00b5"));
    }

    /**
     * Every time below 20 µs, those about each unit's and each figure's
     * bounds, and a fixed spread of others: the tool and the runtime show
     * each as {@code %.0f}, {@code %.1f} and {@code %.2f} round it, though
     * neither uses the formatter.
     */
    @Test
    void aTimeIsShownAsTheRuntimeShowsIt() {
        List<Long> nanos = new ArrayList<>();
        for (long n = 0; n < 20_000; ++n) nanos.add(n);
        for (long scale : new long[] {1_000, 1_000_000, 1_000_000_000}) {
            for (long bound : new long[] {999_500, 99_950, 9_995, 1_000, 10_000, 100_000, 1_005, 1_015, 10_050}) {
                long at = bound * scale / 1_000;
                for (long d = -1_000; d <= 1_000; ++d) nanos.add(at + d);
            }
        }
        Random random = new Random(42);
        for (int i = 0; i < 100_000; ++i) nanos.add((long) Math.pow(10, 3 + random.nextDouble() * 13));
        String micro = RuntimeReports.micro();
        for (long n : nanos) {
            assertEquals(formatted(n, micro), RuntimeReports.duration(n), n + " ns");
            assertEquals(formatted(n, micro), Shown.duration(n, micro), n + " ns");
        }
    }

    /** A time as the formatter shows it: the unit that keeps it below 999.5, three figures. */
    private static String formatted(long nanos, String micro) {
        String[] units = {"ns", micro + "s", "ms", "s"};
        double value = nanos;
        int unit = 0;
        while (unit < units.length - 1 && value >= 999.5) {
            value /= 1000;
            ++unit;
        }
        String figures = unit == 0 ? String.valueOf(nanos)
                       : value >= 99.95 ? String.format(Locale.ROOT, "%.0f", value)
                       : value >= 9.995 ? String.format(Locale.ROOT, "%.1f", value)
                       : String.format(Locale.ROOT, "%.2f", value);
        return figures + " " + units[unit];
    }
}
