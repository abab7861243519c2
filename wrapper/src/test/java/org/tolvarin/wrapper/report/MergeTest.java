package org.tolvarin.wrapper.report;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

import org.junit.jupiter.api.Test;

/** Reports merged: the same native once, its calls added up and counted per run, its time added, versions numbered again. */
class MergeTest {
    private static final List<String> NO_NOTES = new ArrayList<>();

    /** Each native as a line: origin class.name descriptor version, calls, its runs' calls. */
    private static List<String> lines(Report report) {
        List<String> lines = new ArrayList<>();
        for (Report.Native one : report.natives()) {
            lines.add(one.origin() + " " + one.owner() + "." + one.name() + one.descriptor() + " v" + one.version() + " "
                      + one.fingerprint() + ": " + one.calls() + " " + Arrays.toString(one.runs()));
        }
        return lines;
    }

    @Test
    void threeRunsMergeIntoOne() throws Exception {
        List<String> notes = new ArrayList<>();
        Report merged = Merge.of(Made.threeRuns(), notes::add);
        assertEquals(List.of(1L, 2L, 3L), List.of(merged.runs().get(0).pid(), merged.runs().get(1).pid(),
                                                  merged.runs().get(2).pid()));
        assertEquals(List.of("app.jar a.A.m()V v1 00000000000000aa: 5 [3, 2, 0]",
                             "app.jar a.A.n()V v1 00000000000000aa: 5 [1, 0, 4]",
                             "classes gen2.X.extra()I v1 f2: 1 [0, 1, 0]",
                             "classes gen2.X.fast(I)I v1 f2: 2 [1, 1, 0]",
                             "classes gen2.X.fast(I)I v2 f1: 2 [0, 2, 0]"), lines(merged));
        Report.Time time = merged.natives().get(0).time();
        assertEquals(13_000, time.nanos());
        assertEquals(9_000, time.longest());
        long[] buckets = new long[Report.Time.BUCKETS];
        buckets[9] = 1;
        buckets[10] = 3;
        buckets[13] = 1;
        assertArrayEquals(buckets, time.buckets());
        assertEquals(null, merged.natives().get(1).time());
        assertEquals(List.of("2 versions of gen2.X in classes, counted apart"), merged.notes());
        assertEquals(List.of(), notes);
    }

    @Test
    void aMergedReportMergesAgainAsItsRuns() throws Exception {
        List<Report> three = Made.threeRuns();
        Report twoThenOne = Merge.of(List.of(Merge.of(three.subList(0, 2), NO_NOTES::add), three.get(2)), NO_NOTES::add);
        assertEquals(lines(Merge.of(three, NO_NOTES::add)), lines(twoThenOne));
        assertEquals(3, twoThenOne.runs().size());
    }

    @Test
    void oneReportIsItselfItsVersionsAsItsRunNumberedThem() throws Exception {
        Report second = Made.threeRuns().get(1);
        assertSame(second, Merge.of(List.of(second), NO_NOTES::add));
    }

    @Test
    void aNativeTimedInOnlySomeOfItsRunsLosesItsTimeAndSaysSo() throws Exception {
        Report timed = Made.report(Made.run(1, 1), List.of(), Made.timed("app.jar", "a.A", "m", 3, 3_000, 1_500, 9, 3));
        Report untimed = Made.report(Made.run(2, 1), List.of(), Made.one("app.jar", "a.A", "m", "()V", "00000000000000aa", 1, 2));
        for (List<Report> reports : List.of(List.of(timed, untimed), List.of(untimed, timed))) {
            Report merged = Merge.of(reports, NO_NOTES::add);
            assertEquals(null, merged.natives().get(0).time());
            assertEquals(5, merged.natives().get(0).calls());
            assertEquals(List.of("the time of a.A.m() in app.jar is left out: not every run that called it timed it"),
                         merged.notes());
        }
    }

    @Test
    void aRunGivenTwiceIsCountedTwiceAndSaid() throws Exception {
        Report first = Made.threeRuns().get(0);
        List<String> notes = new ArrayList<>();
        Report merged = Merge.of(List.of(first, Made.threeRuns().get(1), first), notes::add);
        assertEquals(2, merged.natives().get(1).calls(), "a.A.n, once in each");
        assertEquals(List.of("runs 1 and 3 are one run (pid 1, started 2027-01-03T20:01:00.000Z): its calls are counted"
                             + " twice"), notes);
    }

    @Test
    void callsPastALongAreRefusedNamingTheReport() {
        Report many = Made.report(Made.run(1, 1), List.of(), Made.one("a.jar", "A", "m", "()V", "f", 1, Long.MAX_VALUE - 1));
        Report more = Made.report(Made.run(2, 1), List.of(), Made.one("a.jar", "A", "m", "()V", "f", 1, 2));
        assertEquals(1, assertThrows(Merge.TooMany.class, () -> Merge.of(List.of(many, more), NO_NOTES::add)).report);
    }
}
