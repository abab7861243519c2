package org.tolvarin.wrapper.cli;

import java.io.PrintStream;
import java.nio.charset.Charset;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Map;

import org.tolvarin.wrapper.NativeWrapper;
import org.tolvarin.wrapper.Refusal;

/** {@code report [--output FILE] REPORT.json...}: {@link NativeWrapper#report}. */
final class ReportCommand extends Command {
    /** The flag of the file to write. */
    static final String OUTPUT = "--output";

    /** Its words, checked: the reports, and the output or null for standard output. */
    static final class Arguments {
        private final List<Path> reports;
        private final Path output;

        Arguments(List<Path> reports, Path output) {
            this.reports = reports;
            this.output = output;
        }

        public List<Path> reports() {
            return reports;
        }

        public Path output() {
            return output;
        }
    }

    ReportCommand() {
        super("report", Collections.emptyList(), Collections.singletonMap(OUTPUT, "a FILE"));
    }

    @Override
    String usage() {
        return String.join("\n",
            "usage: " + RUN + " report [" + OUTPUT + " FILE] REPORT.json...",
            "Reads the reports that wrapped programs wrote as JSON (-Dtolvarin.report=run.json, or",
            "report=run.json at load time), merges them (each native's calls added up, and counted",
            "per run), and writes them in the form FILE's name asks for.",
            "  " + OUTPUT + " FILE      .json the merged report, .csv a table, .html or .htm a page,",
            "                     else text; written whole, or not at all (default: text on",
            "                     standard output)",
            "  REPORT.json        a report; several are merged, their runs in this order",
            "") + optionsHelp();
    }

    /** The reports and the output. */
    Arguments arguments(Words words) throws UsageError {
        if (words.paths().isEmpty()) throw new UsageError("a REPORT.json is needed");
        List<Path> reports = new ArrayList<>();
        for (String path : words.paths()) reports.add(Paths.get(path));
        String output = words.named().get(OUTPUT);
        return new Arguments(reports, output == null ? null : Paths.get(output));
    }

    @Override
    int run(Words words, PrintStream out, PrintStream err) throws UsageError, Refusal {
        Arguments arguments = arguments(words);
        if (arguments.output() == null) {
            out.print(NativeWrapper.reportText(arguments.reports(), stdout(), notes(err)));
            out.flush();
            return 0;
        }
        int runs = NativeWrapper.report(arguments.reports(), arguments.output(), notes(err));
        out.println(TOOL + "wrote the report of " + runs + (runs == 1 ? " run" : " runs") + " to " + arguments.output());
        return 0;
    }

    /** The encoding of standard output, as System.out has it. */
    private static Charset stdout() {
        String name = System.getProperty("stdout.encoding", System.getProperty("sun.stdout.encoding"));
        try {
            return name == null ? Charset.defaultCharset() : Charset.forName(name);
        } catch (RuntimeException e) {
            return Charset.defaultCharset();
        }
    }
}
