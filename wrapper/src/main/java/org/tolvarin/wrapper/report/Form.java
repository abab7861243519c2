package org.tolvarin.wrapper.report;

import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.Locale;

/**
 * The form a report's file is written in, by its name, as the runtime
 * chooses for its own: {@code .json} the report as JSON, {@code .csv} a
 * table, {@code .html} or {@code .htm} a page, any other name text.
 */
enum Form {
    TEXT, JSON, CSV, HTML;

    /** The form of a file of this name. */
    static Form of(Path file) {
        Path name = file.getFileName();
        String shown = name == null ? "" : name.toString().toLowerCase(Locale.ROOT);
        if (shown.endsWith(".json")) return JSON;
        if (shown.endsWith(".csv")) return CSV;
        if (shown.endsWith(".html") || shown.endsWith(".htm")) return HTML;
        return TEXT;
    }

    /** The report in this form, as the bytes of its file: text in the platform's encoding, as the runtime's, the others in UTF-8. */
    byte[] bytes(Report report) {
        Charset charset = this == TEXT ? Charset.defaultCharset() : StandardCharsets.UTF_8;
        return render(report, Shown.micro(charset)).getBytes(charset);
    }

    /** The report in this form, with `micro` the text's micro sign. */
    String render(Report report, String micro) {
        switch (this) {
            case JSON:
                return JsonForm.of(report);
            case CSV:
                return CsvForm.of(report);
            case HTML:
                return HtmlForm.of(report);
            default:
                return TextForm.of(report, micro);
        }
    }
}
