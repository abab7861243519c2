package org.tolvarin.wrapper.report;

import java.util.List;

/** Reports made by hand for the tests: runs, natives with and without time, a report of one run. */
final class Made {
    private Made() {}

    /** A run of process `pid`, started at the minute `pid` of 20:00, that wrapped `wrapped` natives. */
    static Report.Run run(long pid, long wrapped) {
        String start = String.format("2027-01-03T20:%02d:00.000Z", pid % 60);
        return new Report.Run(pid, "box", "app.Main", start, start.replace(":00.000Z", ":05.000Z"), true,
                              new Report.Vm("17.0.9", "Debian", "amd64"), wrapped);
    }

    /** A native without time, of one run. */
    static Report.Native one(String origin, String owner, String name, String descriptor, String fingerprint,
                             int version, long calls) {
        return new Report.Native(origin, owner, name, descriptor, owner + "." + name + "()", fingerprint, version, calls,
                                 new long[] {calls}, null);
    }

    /** A native with time, of one run: `buckets` as bucket, count pairs. */
    static Report.Native timed(String origin, String owner, String name, long calls, long nanos, long longest,
                               int... buckets) {
        long[] counts = new long[Report.Time.BUCKETS];
        for (int i = 0; i < buckets.length; i += 2) counts[buckets[i]] = buckets[i + 1];
        return new Report.Native(origin, owner, name, "()V", owner + "." + name + "()", "00000000000000aa", 1, calls,
                                 new long[] {calls}, new Report.Time(nanos, longest, counts));
    }

    /** A report of one run. */
    static Report report(Report.Run run, List<String> notes, Report.Native... natives) {
        List<Report.Native> sorted = new java.util.ArrayList<>(List.of(natives));
        sorted.sort(new Report.Order());
        return new Report(List.of(run), sorted, notes);
    }

    /**
     * Three runs: app.jar's a.A.m timed in the first two, a.A.n untimed in
     * the first and third; gen2.X in classes, its fingerprint f2 first (in
     * run 1), f1 first in run 2, where f2 is its version 2.
     */
    static List<Report> threeRuns() {
        return List.of(
            report(run(1, 4), List.of(), timed("app.jar", "a.A", "m", 3, 3_000, 1_500, 9, 1, 10, 2),
                   one("app.jar", "a.A", "n", "()V", "00000000000000aa", 1, 1),
                   one("classes", "gen2.X", "fast", "(I)I", "f2", 1, 1)),
            report(run(2, 5), List.of("2 versions of gen2.X in classes, counted apart"),
                   timed("app.jar", "a.A", "m", 2, 10_000, 9_000, 10, 1, 13, 1),
                   one("classes", "gen2.X", "fast", "(I)I", "f1", 1, 2),
                   one("classes", "gen2.X", "fast", "(I)I", "f2", 2, 1),
                   one("classes", "gen2.X", "extra", "()I", "f2", 2, 1)),
            report(run(3, 4), List.of("2 versions of gen2.X in classes, counted apart"),
                   one("app.jar", "a.A", "n", "()V", "00000000000000aa", 1, 4)));
    }
}
