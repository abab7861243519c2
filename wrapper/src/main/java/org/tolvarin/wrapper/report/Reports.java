package org.tolvarin.wrapper.report;

import java.io.IOException;
import java.nio.charset.Charset;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

import org.tolvarin.wrapper.Notes;
import org.tolvarin.wrapper.Refusal;
import org.tolvarin.wrapper.common.Messages;

/**
 * The tool's side of the report: what wrapped programs wrote as JSON, read,
 * merged and rendered (text, JSON, CSV, HTML); the runtime in a program
 * only collects and writes its data. The command {@code report} and the
 * Maven goal come here through {@code NativeWrapper.report}, the Java agent
 * at exit through {@link #render}.
 */
public final class Reports {
    private Reports() {}

    /**
     * Reads the reports, merges them and writes `output` in the form its
     * name asks for, safely: whole, or not at all.
     *
     * @param files  the reports, JSON of format 2
     * @param output the file to write
     * @param notes  where the notes go
     * @return how many runs the output holds
     * @throws Refusal when a report cannot be read or the output not written, in one line naming the file
     */
    public static int write(List<Path> files, Path output, Notes notes) throws Refusal {
        Report report = merged(files, notes);
        try {
            ReportOutput.write(output, Form.of(output).bytes(report));
        } catch (IOException e) {
            throw new Refusal(Messages.printable(output.toString()) + ": " + Messages.message(e));
        }
        return report.runs().size();
    }

    /**
     * Reads the reports, merges them and gives them as text.
     *
     * @param files   the reports, JSON of format 2
     * @param charset the encoding the text will be written in, which says whether it has the micro sign
     * @param notes   where the notes go
     * @return the text
     * @throws Refusal when a report cannot be read, in one line naming the file
     */
    public static String text(List<Path> files, Charset charset, Notes notes) throws Refusal {
        return Form.TEXT.render(merged(files, notes), Shown.micro(charset));
    }

    /**
     * At load time, at exit: the report of this run, as the runtime wrote
     * it, to `path` in the form its name asks for, safely; through a link to
     * where it leads, as the runtime writes its own forms. A table has no
     * place for the notes: they are given back, as the text's lines, for
     * standard error, since no JSON of the run is kept.
     *
     * @param json the runtime's report
     * @param path its file
     * @return the lines of the notes the form does not hold, or ""
     * @throws IOException when it cannot be written
     */
    public static String render(String json, Path path) throws IOException {
        Report report;
        try {
            report = ReportReader.parse(json);
        } catch (Fields.Refused e) {
            throw new IOException("the runtime's report: " + e.getMessage());
        }
        Path file = Files.exists(path) ? path.toRealPath() : path;
        Form form = Form.of(path);
        ReportOutput.write(file, form.bytes(report));
        return form == Form.CSV ? TextForm.notes(report.notes()) : "";
    }

    private static Report merged(List<Path> files, Notes notes) throws Refusal {
        List<Report> reports = new ArrayList<>();
        for (Path file : files) reports.add(ReportReader.read(file));
        try {
            return Merge.of(reports, notes);
        } catch (Merge.TooMany e) {
            throw new Refusal(Messages.printable(files.get(e.report).toString()) + ": " + e.getMessage());
        }
    }
}
