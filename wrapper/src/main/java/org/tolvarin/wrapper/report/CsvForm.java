package org.tolvarin.wrapper.report;

/**
 * The report as a table (RFC 4180: CRLF line ends, a field with a quote, a
 * comma or a line end quoted): a row per native, its time's columns empty
 * without time, and for several runs a column of calls per run. Names are
 * as they are, line ends included. The notes have no place in a table; the
 * JSON and the text hold them.
 */
final class CsvForm {
    static final String HEADER = "origin,class,method,descriptor,signature,version,calls,nanos,mean_nanos,median_nanos,"
                                 + "p99_nanos,longest_nanos";

    private CsvForm() {}

    static String of(Report report) {
        int runs = report.runs().size();
        StringBuilder csv = new StringBuilder(HEADER);
        for (int r = 1; runs > 1 && r <= runs; ++r) csv.append(",calls_run_").append(r);
        csv.append("\r\n");
        for (Report.Native one : report.natives()) {
            for (String text : new String[] {one.origin(), one.owner(), one.name(), one.descriptor(), one.signature()}) {
                field(csv, text).append(',');
            }
            csv.append(one.version()).append(',').append(one.calls());
            if (one.time() != null) {
                csv.append(',').append(one.time().nanos()).append(',').append(one.mean()).append(',')
                    .append(one.percentile(0.5)).append(',').append(one.percentile(0.99)).append(',')
                    .append(one.time().longest());
            } else {
                csv.append(",,,,,");
            }
            for (int r = 0; runs > 1 && r < runs; ++r) csv.append(',').append(one.runs()[r]);
            csv.append("\r\n");
        }
        return csv.toString();
    }

    private static StringBuilder field(StringBuilder csv, String text) {
        boolean quoted = false;
        for (int i = 0; i < text.length() && !quoted; ++i) quoted = "\",\r\n".indexOf(text.charAt(i)) >= 0;
        if (!quoted) return csv.append(text);
        csv.append('"');
        for (int i = 0; i < text.length(); ++i) {
            if (text.charAt(i) == '"') csv.append('"');
            csv.append(text.charAt(i));
        }
        return csv.append('"');
    }
}
