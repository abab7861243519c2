package org.tolvarin.wrapper.report;

import java.util.List;

/**
 * The report as JSON, format {@value Report#FORMAT}, laid out as the runtime
 * writes it ({@code NativeCallsReport.json}: a report of one run comes out
 * as it went in), its runs one a line where there are several.
 */
final class JsonForm {
    private JsonForm() {}

    static String of(Report report) {
        StringBuilder json = new StringBuilder("{\n  \"format\": ").append(Report.FORMAT).append(",\n  \"runs\": [");
        List<Report.Run> runs = report.runs();
        for (int i = 0; i < runs.size(); ++i) {
            if (runs.size() > 1) json.append(i == 0 ? "\n    " : ",\n    ");
            run(json, runs.get(i));
        }
        json.append(runs.size() > 1 ? "\n  ],\n  \"natives\": [" : "],\n  \"natives\": [");
        for (int i = 0; i < report.natives().size(); ++i) {
            json.append(i == 0 ? "\n    " : ",\n    ");
            nativeOf(json, report.natives().get(i));
        }
        json.append(report.natives().isEmpty() ? "],\n  \"notes\": [" : "\n  ],\n  \"notes\": [");
        for (int i = 0; i < report.notes().size(); ++i) {
            quoted(json.append(i == 0 ? "\n    " : ",\n    "), report.notes().get(i));
        }
        return json.append(report.notes().isEmpty() ? "]\n}\n" : "\n  ]\n}\n").toString();
    }

    private static void run(StringBuilder json, Report.Run run) {
        json.append("{\"pid\": ").append(run.pid() == null ? "null" : String.valueOf(run.pid())).append(", \"host\": ");
        quoted(json, run.host()).append(", \"main\": ");
        quoted(json, run.main()).append(", \"start\": ");
        quoted(json, run.start()).append(", \"end\": ");
        quoted(json, run.end()).append(", \"ended\": ").append(run.ended()).append(", \"vm\": {\"release\": ");
        quoted(json, run.vm().release()).append(", \"vendor\": ");
        quoted(json, run.vm().vendor()).append(", \"processor\": ");
        quoted(json, run.vm().processor()).append("}, \"wrapped\": ").append(run.wrapped()).append('}');
    }

    private static void nativeOf(StringBuilder json, Report.Native one) {
        json.append("{\"origin\": ");
        quoted(json, one.origin()).append(", \"class\": ");
        quoted(json, one.owner()).append(", \"name\": ");
        quoted(json, one.name()).append(", \"descriptor\": ");
        quoted(json, one.descriptor()).append(", \"signature\": ");
        quoted(json, one.signature()).append(", \"fingerprint\": ");
        quoted(json, one.fingerprint()).append(", \"version\": ").append(one.version())
            .append(", \"calls\": ").append(one.calls()).append(", \"runs\": [");
        numbers(json, one.runs()).append(']');
        if (one.time() != null) {
            json.append(", \"time\": {\"nanos\": ").append(one.time().nanos()).append(", \"longest\": ")
                .append(one.time().longest()).append(", \"buckets\": [");
            numbers(json, one.time().buckets()).append("]}");
        }
        json.append('}');
    }

    private static StringBuilder numbers(StringBuilder json, long[] numbers) {
        for (int i = 0; i < numbers.length; ++i) json.append(i == 0 ? "" : ", ").append(numbers[i]);
        return json;
    }

    /** A JSON string (RFC 8259), or null: quotes and backslashes escaped, control and bidi characters as \\uXXXX. */
    private static StringBuilder quoted(StringBuilder json, String text) {
        if (text == null) return json.append("null");
        json.append('"');
        for (int i = 0; i < text.length(); ++i) {
            char c = text.charAt(i);
            if (c == '"' || c == '\\') {
                json.append('\\').append(c);
            } else if (Shown.hidden(c) && c != 0x7f) {
                Shown.escape(json, c);
            } else {
                json.append(c);
            }
        }
        return json.append('"');
    }
}
