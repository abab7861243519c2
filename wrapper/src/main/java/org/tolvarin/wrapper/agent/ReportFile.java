package org.tolvarin.wrapper.agent;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.Path;

import org.tolvarin.wrapper.engine.Messages;

/**
 * The check of {@code report=PATH} at the start, so that a report that
 * could not be written stops the VM before {@code main}: a folder is
 * refused, and where a regular file goes (replaced whole at exit, from a
 * file beside it), a file must be creatable beside it. What is not a
 * regular file (a terminal, a pipe, a FIFO, a device, /dev/stdout) is
 * opened only at exit, by the runtime, which writes every report.
 */
final class ReportFile {
    private ReportFile() {}

    /** Refuses, in one line, a report file that cannot be written. */
    static void check(String path) throws AgentOptions.BadOption {
        try {
            Path given = Path.of(path).toAbsolutePath().normalize();
            if (Files.isDirectory(given)) throw refused(path, "is a folder");
            if (given.startsWith("/dev") || given.startsWith("/proc") || Files.exists(given) && !Files.isRegularFile(given)) {
                return;
            }
            Path folder = (Files.exists(given) ? given.toRealPath() : given).getParent();
            Files.delete(Files.createTempFile(folder, ".report", ".tmp"));
        } catch (InvalidPathException e) {
            throw refused(path, "not a path (" + Messages.printable(e.getReason()) + ")");
        } catch (IOException e) {
            throw refused(path, "cannot be written (" + Messages.message(e) + ")");
        }
    }

    private static AgentOptions.BadOption refused(String path, String why) {
        return new AgentOptions.BadOption("option report=" + Messages.printable(path) + ": " + why);
    }
}
