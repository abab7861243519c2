package org.tolvarin.wrapper.runtime;

import java.util.List;

/**
 * The runtime's own report of a run made by hand, for the tests of the
 * tool's renderers (org.tolvarin.wrapper.report): its JSON and its text,
 * from one snapshot, through the runtime's package-private writers.
 */
public final class RuntimeReports {
    /** A native of the snapshot, and its counts; with buckets, its time. */
    public record Row(String origin, String owner, String name, String descriptor, String fingerprint, int version,
                      long calls, long nanos, long longest, long[] buckets) {
        /** A native without time. */
        public static Row of(String origin, String owner, String name, String descriptor, int version, long calls) {
            return new Row(origin, owner, name, descriptor, "00000000000000" + version + "f", version, calls, 0, 0, null);
        }
    }

    /** What the runtime writes of one snapshot. */
    public record Written(String json, String text) {}

    private RuntimeReports() {}

    /** A snapshot of these rows (in the runtime's order), `wrapped` natives wrapped, and these notes. */
    public static Written of(boolean last, int wrapped, List<String> notes, List<Row> rows) {
        NativeCallsReport.Snapshot snapshot = new NativeCallsReport.Snapshot(last);
        snapshot.wrapped = wrapped;
        for (Row row : rows) {
            NativeCallsReport.Native one = new NativeCallsReport.Native(row.origin(), row.owner(), row.name(),
                                                                        row.descriptor(), row.fingerprint(), row.version());
            one.calls = row.calls();
            one.nanos = row.nanos();
            one.longest = row.longest();
            one.buckets = row.buckets();
            snapshot.timed |= row.buckets() != null;
            snapshot.natives.add(one);
        }
        snapshot.notes.addAll(notes);
        return new Written(NativeCallsReport.json(snapshot), NativeCallsReport.text(snapshot));
    }

    /** A time as the runtime's text shows it. */
    public static String duration(long nanos) {
        return NativeCallsReport.duration(nanos);
    }

    /** The micro sign the runtime's text uses here, as its standard error's encoding has it: µ or u. */
    public static String micro() {
        return duration(1000).contains("\u00b5") ? "\u00b5" : "u";
    }
}
