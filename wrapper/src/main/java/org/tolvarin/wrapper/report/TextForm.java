package org.tolvarin.wrapper.report;

import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;

/**
 * The report as text. For one run exactly the runtime's own text
 * ({@code NativeCallsReport.text}): a block per origin, its natives by
 * calls, the most first, with time how long they took; the totals; the
 * notes. For several runs first a line per run, then the blocks with the
 * calls of all runs, then the totals of all.
 */
final class TextForm {
    /** By calls, the most first, then by signature, as the runtime's blocks list them. */
    private static final class ByCalls implements Comparator<Report.Native> {
        @Override
        public int compare(Report.Native one, Report.Native other) {
            int order = Long.compare(other.calls(), one.calls());
            return order != 0 ? order : one.signature().compareTo(other.signature());
        }
    }

    private TextForm() {}

    /** The text, with `micro` the micro sign or u, as the text's encoding has it. */
    static String of(Report report, String micro) {
        StringBuilder text = new StringBuilder();
        List<Report.Run> runs = report.runs();
        if (runs.size() == 1 && !runs.get(0).ended()) {
            text.append("native calls so far, at ").append(runs.get(0).end()).append(" (not the last report)\n");
        }
        for (int i = 0; runs.size() > 1 && i < runs.size(); ++i) text.append(run(i + 1, runs.get(i))).append('\n');
        boolean timed = report.timed();
        List<Report.Native> block = new ArrayList<>();
        for (Report.Native one : report.natives()) {
            if (!block.isEmpty() && !one.origin().equals(block.get(0).origin())) {
                block(text, block, timed, micro);
                block.clear();
            }
            block.add(one);
        }
        if (!block.isEmpty()) block(text, block, timed, micro);
        text.append("native calls: ").append(totals(report, micro)).append('\n');
        return text.append(notes(report.notes())).toString();
    }

    /** The notes' lines, as the text ends with them. */
    static String notes(List<String> notes) {
        StringBuilder lines = new StringBuilder();
        for (String note : notes) lines.append("native calls: ").append(Shown.printable(note)).append('\n');
        return lines.toString();
    }

    /** A run's line: run 1: pid 4711 on host, app.Main, START to END, ended. */
    static String run(int number, Report.Run run) {
        return "run " + number + ": pid " + (run.pid() == null ? "unknown" : run.pid()) + " on "
               + (run.host() == null ? "an unknown host" : Shown.printable(run.host())) + ", "
               + (run.main() == null ? "main unknown" : Shown.printable(run.main())) + ", " + run.start() + " to "
               + run.end() + (run.ended() ? ", ended" : ", not ended (written while it ran)");
    }

    /** A count and its noun, plural but for one: 1 call, 13 calls. */
    private static String counted(long count, String noun) {
        return count + noun + (count == 1 ? "" : "s");
    }

    /** The totals: the calls, of how many natives wrapped, and with time the time in them. */
    static String totals(Report report, String micro) {
        List<Report.Run> runs = report.runs();
        long wrapped = 0;
        List<String> each = new ArrayList<>();
        for (Report.Run run : runs) {
            wrapped += run.wrapped();
            each.add(String.valueOf(run.wrapped()));
        }
        long calls = report.calls();
        int called = report.natives().size();
        String time = report.timed() ? ", " + Shown.duration(report.nanos(), micro) + " in them" : "";
        if (runs.size() == 1) {
            if (wrapped == 0) return "no class with natives was wrapped";
            if (calls == 0) return "none, of " + counted(wrapped, " native") + " wrapped";
            return counted(calls, " call") + ", to " + counted(called, " native") + " of " + wrapped + " wrapped" + time;
        }
        if (wrapped == 0) return "no class with natives was wrapped in any of the " + runs.size() + " runs";
        if (calls == 0) return "none in " + runs.size() + " runs, of " + Shown.and(each) + " wrapped";
        return counted(calls, " call") + " in " + runs.size() + " runs, to " + counted(called, " native") + " of "
               + Shown.and(each) + " wrapped" + time;
    }

    /** One origin's block: its natives by calls, the most first, in columns. */
    private static void block(StringBuilder text, List<Report.Native> block, boolean timed, String micro) {
        List<Report.Native> byCalls = new ArrayList<>(block);
        byCalls.sort(new ByCalls());
        int width = Math.max(5, String.valueOf(byCalls.get(0).calls()).length());
        text.append("native calls in ").append(Shown.printable(byCalls.get(0).origin())).append(":\n");
        if (timed) {
            text.append("  ").append(padded("calls", width)).append("     in all       mean     median       99th    longest  native\n");
        }
        for (Report.Native one : byCalls) {
            text.append("  ").append(padded(String.valueOf(one.calls()), width));
            if (timed) {
                boolean has = one.time() != null;
                text.append(padded(has ? Shown.duration(one.time().nanos(), micro) : "-", 11))
                    .append(padded(has ? Shown.duration(one.mean(), micro) : "-", 11))
                    .append(padded(has ? Shown.duration(one.percentile(0.5), micro) : "-", 11))
                    .append(padded(has ? Shown.duration(one.percentile(0.99), micro) : "-", 11))
                    .append(padded(has ? Shown.duration(one.time().longest(), micro) : "-", 11));
            }
            text.append("  ").append(Shown.printable(one.shown())).append('\n');
        }
    }

    private static String padded(String text, int width) {
        StringBuilder padded = new StringBuilder();
        for (int i = text.length(); i < width; ++i) padded.append(' ');
        return padded.append(text).toString();
    }
}
