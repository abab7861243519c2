package org.tolvarin.wrapper.report;

import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;

/**
 * The report as one page, with nothing from elsewhere (its style and its
 * few lines of script are its own): the totals, the runs, bars of the
 * natives called most and of those that took the most time, a table of
 * every native by origin, class and native (a click on a column's head
 * sorts by it, numbers as numbers), with a column of calls per run where
 * there are several, and the notes. It fits the window, down to a narrow
 * one: the table's columns are fixed and long names wrap anywhere. Every
 * text is escaped, and a name's control and bidi control characters are
 * shown as \\uXXXX, so that no name can end a row or turn its direction.
 */
final class HtmlForm {
    /** How many natives each chart of bars shows. */
    static final int BARS = 10;

    private static final String STYLE = String.join("\n",
        "body{font:14px/1.45 system-ui,sans-serif;color:#1d1d1f;margin:0 auto;padding:16px 24px;max-width:1600px}",
        "h1{font-size:22px;margin:0 0 6px}h2{font-size:17px;margin:26px 0 8px}",
        "table{width:100%;border-collapse:collapse;table-layout:fixed}",
        "th,td{padding:3px 6px;text-align:left;vertical-align:top;border-bottom:1px solid #dddddd;"
        + "overflow-wrap:anywhere;word-break:break-word}",
        "thead th{background:#eeeeee;font-size:13px}table.sortable thead th{cursor:pointer;user-select:none}",
        ".n{text-align:right;font-variant-numeric:tabular-nums}",
        "th[aria-sort=ascending]::after{content:\" \\25b2\"}th[aria-sort=descending]::after{content:\" \\25bc\"}",
        ".bars{display:grid;grid-template-columns:minmax(0,2fr) minmax(0,3fr) minmax(5em,auto);gap:3px 10px;"
        + "align-items:center}",
        ".label{overflow-wrap:anywhere;word-break:break-word}.track{background:#f2f2f2;height:14px}",
        ".bar{background:#4a7bd0;height:14px;min-width:1px}.value{text-align:right;white-space:nowrap}",
        "p.hint{color:#666666;margin:4px 0}",
        "@media (max-width:1000px){body{padding:12px}table{font-size:12px}th,td{padding:2px 4px}}");

    /** Sorts a table by the column whose head is clicked: numbers by data-v, the most first; again, the other way. */
    private static final String SCRIPT = String.join("\n",
        "for (const table of document.querySelectorAll('table.sortable')) {",
        "  const heads = table.tHead.rows[0].cells;",
        "  for (let c = 0; c < heads.length; ++c) {",
        "    heads[c].addEventListener('click', () => {",
        "      const numeric = heads[c].classList.contains('n'), was = heads[c].getAttribute('aria-sort');",
        "      const down = was ? was === 'ascending' : numeric;",
        "      for (const head of heads) head.removeAttribute('aria-sort');",
        "      heads[c].setAttribute('aria-sort', down ? 'descending' : 'ascending');",
        "      const key = row => numeric ? Number(row.cells[c].dataset.v) : row.cells[c].textContent;",
        "      const rows = Array.from(table.tBodies[0].rows);",
        "      rows.sort((a, b) => {",
        "        const x = key(a), y = key(b), order = numeric ? x - y : x.localeCompare(y);",
        "        return (down ? -order : order) || a.dataset.i - b.dataset.i;",
        "      });",
        "      for (const row of rows) table.tBodies[0].appendChild(row);",
        "    });",
        "  }",
        "}");

    /** The most of some measure first, then in the report's order. */
    private static final class Most implements Comparator<Report.Native> {
        private final boolean byTime;

        Most(boolean byTime) {
            this.byTime = byTime;
        }

        @Override
        public int compare(Report.Native one, Report.Native other) {
            return Long.compare(measure(other, byTime), measure(one, byTime));
        }
    }

    private HtmlForm() {}

    static String of(Report report) {
        StringBuilder page = new StringBuilder("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n");
        page.append("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>Native calls");
        if (report.runs().size() == 1 && report.runs().get(0).main() != null) {
            page.append(" of ").append(text(report.runs().get(0).main()));
        }
        page.append("</title>\n<style>\n").append(STYLE).append("\n</style>\n</head>\n<body>\n<h1>Native calls</h1>\n");
        page.append("<p id=\"totals\">").append(totals(report)).append("</p>\n");
        runs(page, report.runs());
        bars(page, report, false);
        if (report.timed()) bars(page, report, true);
        table(page, report);
        if (!report.notes().isEmpty()) {
            page.append("<h2>Notes</h2>\n<ul id=\"notes\">\n");
            for (String note : report.notes()) page.append("<li>").append(text(note)).append("</li>\n");
            page.append("</ul>\n");
        }
        return page.append("<script>\n").append(SCRIPT).append("\n</script>\n</body>\n</html>\n").toString();
    }

    /** The calls, the time in natives, and how many natives were called of those wrapped. */
    private static String totals(Report report) {
        long wrapped = 0;
        List<String> each = new ArrayList<>();
        for (Report.Run run : report.runs()) {
            wrapped += run.wrapped();
            each.add(String.valueOf(run.wrapped()));
        }
        if (wrapped == 0) return "No class with natives was wrapped.";
        StringBuilder totals = new StringBuilder("<b>").append(report.calls()).append("</b> calls");
        if (report.timed()) totals.append(" \u00b7 <b>").append(Shown.duration(report.nanos(), "\u00b5")).append("</b> in natives");
        totals.append(" \u00b7 <b>").append(report.natives().size()).append("</b> natives called of the ");
        if (report.runs().size() == 1) return totals.append("<b>").append(wrapped).append("</b> wrapped").toString();
        return totals.append(Shown.and(each)).append(" wrapped in the ").append(report.runs().size()).append(" runs")
            .toString();
    }

    /** The runs: process, host, program, VM, start, end and whether the report is the one at exit. */
    private static void runs(StringBuilder page, List<Report.Run> runs) {
        page.append("<h2>").append(runs.size() == 1 ? "The run" : "The runs").append("</h2>\n<table id=\"runs\">\n")
            .append("<colgroup><col style=\"width:5%\"><col style=\"width:7%\"><col style=\"width:12%\"><col>")
            .append("<col style=\"width:17%\"><col style=\"width:17%\"><col style=\"width:17%\"><col style=\"width:7%\">")
            .append("</colgroup>\n<thead><tr><th>Run</th><th>Pro&shy;cess</th><th>Host</th><th>Main</th><th>VM</th>")
            .append("<th>Start</th><th>End</th><th>Ended</th></tr></thead>\n<tbody>\n");
        for (int i = 0; i < runs.size(); ++i) {
            Report.Run run = runs.get(i);
            Report.Vm vm = run.vm();
            page.append("<tr><td>").append(i + 1).append("</td><td>").append(run.pid() == null ? "-" : run.pid())
                .append("</td><td>").append(run.host() == null ? "-" : text(run.host())).append("</td><td>")
                .append(run.main() == null ? "-" : text(run.main())).append("</td><td>").append(text(vm.release()))
                .append(" (").append(text(vm.vendor())).append(", ").append(text(vm.processor())).append(")</td><td>")
                .append(text(run.start())).append("</td><td>").append(text(run.end())).append("</td><td>")
                .append(run.ended() ? "yes" : "no: written while it ran").append("</td></tr>\n");
        }
        page.append("</tbody>\n</table>\n");
    }

    /** The natives called most, or that took the most time: a bar each, as long as its share of the first's. */
    private static void bars(StringBuilder page, Report report, boolean byTime) {
        List<Report.Native> most = new ArrayList<>();
        for (Report.Native one : report.natives()) {
            if (measure(one, byTime) >= 0) most.add(one);
        }
        most.sort(new Most(byTime));
        if (most.size() > BARS) most = most.subList(0, BARS);
        page.append("<h2>").append(byTime ? "Most time" : "Most calls").append("</h2>\n");
        if (most.isEmpty()) {
            page.append("<p>None was called.</p>\n");
            return;
        }
        page.append("<div class=\"bars\" id=\"").append(byTime ? "most-time" : "most-calls").append("\">\n");
        long first = measure(most.get(0), byTime);
        for (Report.Native one : most) {
            long value = measure(one, byTime);
            long permille = first == 0 ? 0 : (long) ((double) value * 1000 / first);
            page.append("<div class=\"label\">").append(name(one.shown())).append("</div><div class=\"track\">")
                .append("<div class=\"bar\" style=\"width:").append(permille / 10).append('.').append(permille % 10)
                .append("%\"></div></div><div class=\"value\">")
                .append(byTime ? Shown.duration(value, "\u00b5") : String.valueOf(value)).append("</div>\n");
        }
        page.append("</div>\n");
    }

    private static long measure(Report.Native one, boolean byTime) {
        return !byTime ? one.calls() : one.time() == null ? -1 : one.time().nanos();
    }

    /** Every native, by origin, class and native; with several runs a column of calls each; with time five more. */
    private static void table(StringBuilder page, Report report) {
        int runs = report.runs().size() > 1 ? report.runs().size() : 0;
        boolean timed = report.timed();
        int numbers = 1 + runs + (timed ? 5 : 0);
        int each = Math.min(60, 600 / numbers);  // in tenths of a percent: the names keep at least a third
        int names = 1000 - 65 - each * numbers;
        page.append("<h2>Every native</h2>\n<p class=\"hint\">A click on a column's head sorts by it.</p>\n")
            .append("<table id=\"calls\" class=\"sortable\">\n<colgroup>");
        for (int share : new int[] {names * 20 / 100, names * 35 / 100, names - names * 20 / 100 - names * 35 / 100, 65}) {
            col(page, share);
        }
        for (int i = 0; i < numbers; ++i) col(page, each);
        page.append("</colgroup>\n<thead><tr><th>Origin</th><th>Class</th><th>Native</th><th class=\"n\">Ver&shy;sion</th>")
            .append("<th class=\"n\">Calls</th>");
        for (int r = 1; r <= runs; ++r) page.append("<th class=\"n\">Run ").append(r).append("</th>");
        if (timed) {
            page.append("<th class=\"n\">In all</th><th class=\"n\">Mean</th><th class=\"n\">Me&shy;dian</th>")
                .append("<th class=\"n\">99th</th><th class=\"n\">Long&shy;est</th>");
        }
        page.append("</tr></thead>\n<tbody>\n");
        for (int i = 0; i < report.natives().size(); ++i) row(page, report.natives().get(i), i, runs, timed);
        page.append("</tbody>\n</table>\n");
    }

    private static void col(StringBuilder page, int tenths) {
        page.append("<col style=\"width:").append(tenths / 10).append('.').append(tenths % 10).append("%\">");
    }

    private static void row(StringBuilder page, Report.Native one, int index, int runs, boolean timed) {
        String method = one.signature().startsWith(one.owner() + ".")
                        ? one.signature().substring(one.owner().length() + 1) : one.signature();
        page.append("<tr data-i=\"").append(index).append("\"><td>").append(name(one.origin())).append("</td><td>")
            .append(name(one.owner())).append("</td><td data-name=\"").append(attribute(one.name()))
            .append("\" data-descriptor=\"").append(attribute(one.descriptor())).append("\">").append(name(method))
            .append("</td>");
        number(page, one.version(), String.valueOf(one.version()));
        number(page, one.calls(), String.valueOf(one.calls()));
        for (int r = 0; r < runs; ++r) number(page, one.runs()[r], String.valueOf(one.runs()[r]));
        if (timed && one.time() == null) {
            for (int i = 0; i < 5; ++i) number(page, -1, "-");
        } else if (timed) {
            for (long nanos : new long[] {one.time().nanos(), one.mean(), one.percentile(0.5), one.percentile(0.99),
                                          one.time().longest()}) {
                number(page, nanos, Shown.duration(nanos, "\u00b5"));
            }
        }
        page.append("</tr>\n");
    }

    private static void number(StringBuilder page, long value, String shown) {
        page.append("<td class=\"n\" data-v=\"").append(value).append("\">").append(shown).append("</td>");
    }

    /** A text as the page shows it: HTML's characters escaped, control and bidi control characters as \\uXXXX. */
    static String text(String text) {
        return escaped(Shown.printable(text));
    }

    /**
     * A Java name as the page shows it, as {@link #text}, with a place to
     * break a line after each dot, $ and opening parenthesis (of a method with
     * parameters), so that a long
     * name wraps between its parts rather than inside them.
     */
    static String name(String name) {
        String shown = text(name);
        StringBuilder broken = new StringBuilder(shown.length() + 16);
        for (int i = 0; i < shown.length(); ++i) {
            char c = shown.charAt(i);
            broken.append(c);
            boolean next = i + 1 < shown.length() && shown.charAt(i + 1) != ')';
            if ((c == '.' || c == '$' || c == '(') && next) broken.append("<wbr>");
        }
        return broken.toString();
    }

    /** A value in an attribute, as it is: HTML's characters escaped, control characters as references. */
    static String attribute(String text) {
        return escaped(text);
    }

    private static String escaped(String text) {
        StringBuilder escaped = new StringBuilder(text.length());
        for (int i = 0; i < text.length(); ++i) {
            char c = text.charAt(i);
            int special = "&<>\"'".indexOf(c);
            if (special >= 0) {
                escaped.append(new String[] {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"}[special]);
            } else if (c < 0x20 || c == 0x7f) {
                escaped.append("&#").append((int) c).append(';');  // a line end kept as it is, not as the parser's LF
            } else {
                escaped.append(c);
            }
        }
        return escaped.toString();
    }
}
