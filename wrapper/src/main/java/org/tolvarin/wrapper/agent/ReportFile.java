package org.tolvarin.wrapper.agent;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.Path;
import java.nio.file.Paths;

import org.tolvarin.wrapper.common.Messages;
import org.tolvarin.wrapper.runtime.AgentAccess;

/**
 * The check of {@code report=PATH} at the start, so that a report that
 * could not be written stops the VM before {@code main}: a folder is
 * refused, and the runtime, which writes every report at exit, checks the
 * rest by its own rule (where a regular file goes, a file must be creatable
 * beside it; what is not one is opened only at exit).
 */
final class ReportFile {
    private ReportFile() {}

    /** Refuses, in one line, a report file that cannot be written. */
    static void check(String path) throws AgentOptions.BadOption {
        try {
            if (Files.isDirectory(Paths.get(path))) throw refused(path, "is a folder");
            AgentAccess.checkReport(path);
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
