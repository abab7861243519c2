package org.tolvarin.wrapper.maven;

import java.io.File;
import java.io.IOException;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

import org.apache.maven.plugin.AbstractMojo;
import org.apache.maven.plugin.MojoFailureException;
import org.apache.maven.plugins.annotations.LifecyclePhase;
import org.apache.maven.plugins.annotations.Mojo;
import org.apache.maven.plugins.annotations.Parameter;
import org.tolvarin.wrapper.NativeWrapper;
import org.tolvarin.wrapper.Refusal;
import org.tolvarin.wrapper.common.Messages;

/**
 * Renders the reports that wrapped programs wrote as JSON (with
 * {@code -Dtolvarin.report=run.json}, say from the tests), merged into one:
 * the same code as {@code java -jar native-wrapper.jar report --output
 * OUTPUT REPORT.json...}. The output's name asks for its form: {@code .json}
 * the merged report, {@code .csv} a table, {@code .html} or {@code .htm} a
 * page, else text. A report that cannot be read fails the build in one
 * line naming it, with nothing written.
 */
@Mojo(name = "report", defaultPhase = LifecyclePhase.VERIFY, threadSafe = true)
public class ReportMojo extends AbstractMojo {
    /** The report files, in the order their runs are listed. */
    @Parameter(property = "native-wrapper.reports")
    private List<File> reports = new ArrayList<>();

    /** A folder of reports: its files named .json, by name, after those of {@code reports}. */
    @Parameter(property = "native-wrapper.reportDirectory")
    private File reportDirectory;

    /** The file to write, in the form its name asks for. */
    @Parameter(property = "native-wrapper.output", defaultValue = "${project.build.directory}/native-calls.html",
               required = true)
    private File output;

    /** Creates the goal; Maven sets its parameters. */
    public ReportMojo() {}

    @Override
    public void execute() throws MojoFailureException {
        List<Path> files = new ArrayList<>();
        for (File report : reports) files.add(report.toPath());
        if (reportDirectory != null) files.addAll(inFolder(reportDirectory.toPath(), output.toPath()));
        if (files.isEmpty()) throw new MojoFailureException("reports: none given (reports, or reportDirectory)");
        try {
            int runs = NativeWrapper.report(files, output.toPath(), note -> getLog().warn(note));
            getLog().info("Wrote the report of " + runs + (runs == 1 ? " run" : " runs") + " to " + output);
        } catch (Refusal refusal) {
            throw new MojoFailureException(refusal.getMessage(), refusal);
        }
    }

    /**
     * The folder's files named .json, by name, but the output (a merged
     * report written there would be counted again in the next build); a
     * folder without one fails the build.
     */
    private static List<Path> inFolder(Path folder, Path output) throws MojoFailureException {
        List<Path> found = new ArrayList<>();
        try (DirectoryStream<Path> files = Files.newDirectoryStream(folder, "*.json")) {
            for (Path file : files) {
                if (!file.toAbsolutePath().normalize().equals(output.toAbsolutePath().normalize())) found.add(file);
            }
        } catch (IOException e) {
            throw new MojoFailureException("reportDirectory: " + folder + ": " + Messages.message(e), e);
        }
        if (found.isEmpty()) throw new MojoFailureException("reportDirectory: " + folder + ": no report (*.json)");
        found.sort(null);
        return found;
    }
}
