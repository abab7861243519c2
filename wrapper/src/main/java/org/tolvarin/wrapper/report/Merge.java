package org.tolvarin.wrapper.report;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashSet;
import java.util.LinkedHashMap;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.Objects;
import java.util.Set;

import org.tolvarin.wrapper.Notes;

/**
 * Several reports as one: their runs in the order given; each native (the
 * same origin, class, name, descriptor and fingerprint) once, its calls
 * added up and its runs' calls side by side (0 where a run had none), its
 * time added (the nanoseconds and buckets summed, the longest the longest);
 * the versions of a class numbered again by the first appearance of each
 * fingerprint of its origin and name; the notes, each once. One report is
 * itself, its versions as its run numbered them.
 */
final class Merge {
    /** A native being added up. */
    private static final class Sum {
        final Report.Native first;
        final long[] runs;
        long calls, nanos, longest;
        long[] buckets = new long[Report.Time.BUCKETS];
        /** Whether every report that called it gave its time, and whether any did. */
        boolean timed = true, anyTime;

        Sum(Report.Native first, int runs) {
            this.first = first;
            this.runs = new long[runs];
        }

        void add(Report.Native one, int offset) {
            calls = Math.addExact(calls, one.calls());
            System.arraycopy(one.runs(), 0, runs, offset, one.runs().length);
            timed &= one.time() != null;
            anyTime |= one.time() != null;
            if (!timed) return;
            nanos = Math.addExact(nanos, one.time().nanos());
            longest = Math.max(longest, one.time().longest());
            for (int b = 0; b < buckets.length; ++b) buckets[b] = Math.addExact(buckets[b], one.time().buckets()[b]);
        }
    }

    /** Calls or times that add up past what a long holds, at the report of this index. */
    static final class TooMany extends Exception {
        private static final long serialVersionUID = 1L;
        final int report;

        TooMany(int report) {
            super("the calls or times add up past what a long holds");
            this.report = report;
        }
    }

    private Merge() {}

    /**
     * The reports as one; a run given twice (the same process, host and
     * start) is counted twice, and `notes` says so.
     *
     * @throws TooMany where calls or times add up past a long
     */
    static Report of(List<Report> reports, Notes notes) throws TooMany {
        if (reports.size() == 1) return reports.get(0);
        List<Report.Run> runs = new ArrayList<>();
        Map<List<String>, Sum> sums = new LinkedHashMap<>();
        Map<List<String>, Map<String, Integer>> versions = new LinkedHashMap<>();
        Set<String> kept = new LinkedHashSet<>();
        for (int i = 0; i < reports.size(); ++i) {
            Report report = reports.get(i);
            for (Report.Native one : report.natives()) {  // in the runtime's order: a class's versions in theirs
                Sum sum = sums.get(one.key());
                if (sum == null) sums.put(one.key(), sum = new Sum(one, count(reports)));
                try {
                    sum.add(one, runs.size());
                } catch (ArithmeticException e) {
                    throw new TooMany(i);
                }
                Map<String, Integer> numbers = versions.get(Arrays.asList(one.origin(), one.owner()));
                if (numbers == null) versions.put(Arrays.asList(one.origin(), one.owner()), numbers = new LinkedHashMap<>());
                if (!numbers.containsKey(one.fingerprint())) numbers.put(one.fingerprint(), numbers.size() + 1);
            }
            runs.addAll(report.runs());
            kept.addAll(report.notes());
        }
        List<Report.Native> natives = new ArrayList<>();
        for (Sum sum : sums.values()) {
            Report.Native first = sum.first;
            int version = versions.get(Arrays.asList(first.origin(), first.owner())).get(first.fingerprint());
            if (!sum.timed && sum.anyTime) {
                kept.add("the time of " + first.signature() + " in " + first.origin()
                         + " is left out: not every run that called it timed it");
            }
            natives.add(new Report.Native(first.origin(), first.owner(), first.name(), first.descriptor(),
                                          first.signature(), first.fingerprint(), version, sum.calls, sum.runs,
                                          sum.timed ? new Report.Time(sum.nanos, sum.longest, sum.buckets) : null));
        }
        natives.sort(new Report.Order());
        twice(runs, notes);
        return new Report(runs, natives, new ArrayList<>(kept));
    }

    private static int count(List<Report> reports) {
        int runs = 0;
        for (Report report : reports) runs += report.runs().size();
        return runs;
    }

    /** Says where one run is given twice: the same process and host, started at the same time. */
    private static void twice(List<Report.Run> runs, Notes notes) {
        for (int i = 0; i < runs.size(); ++i) {
            for (int j = i + 1; j < runs.size(); ++j) {
                Report.Run one = runs.get(i), other = runs.get(j);
                if (one.pid() != null && one.pid().equals(other.pid()) && Objects.equals(one.host(), other.host())
                    && one.start().equals(other.start())) {
                    notes.note("runs " + (i + 1) + " and " + (j + 1) + " are one run (pid " + one.pid() + ", started "
                               + one.start() + "): its calls are counted twice");
                }
            }
        }
    }
}
