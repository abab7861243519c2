package org.tolvarin.wrapper.agent;

import java.io.FileOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.io.PrintStream;
import java.io.RandomAccessFile;
import java.nio.charset.Charset;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.BasicFileAttributes;
import java.nio.file.attribute.PosixFileAttributeView;
import java.util.function.Consumer;

import org.tolvarin.wrapper.engine.Messages;

/**
 * Where {@code report=PATH} sends the report. What is not a regular file (a
 * terminal, a pipe, a FIFO, a device, and every path under /dev and /proc,
 * such as /dev/stdout, which may name the file standard output was sent to)
 * is opened at the start and written at the end of what it holds, as the
 * program's own output is; a FIFO is opened for reading too, so that the
 * start never waits for a reader. A regular file is written whole at exit:
 * into a new file beside it, which then replaces it, so that a full disk or
 * another VM given the same path never leaves it cut short or mixed. What it
 * could not write it says on standard error; the program's exit status
 * stays its own.
 */
final class ReportFile implements Consumer<String> {
    private final String path;
    /** The regular file to replace, or null. */
    private final Path file;
    /** Else what is written to, at its end. */
    private final OutputStream stream;

    private ReportFile(String path, Path file, OutputStream stream) {
        this.path = path;
        this.file = file;
        this.stream = stream;
    }

    /** Standard error, where the report goes unless told. */
    static ReportFile standardError() {
        return new ReportFile("standard error", null, System.err);
    }

    /** The report's file: refused, in one line, when it cannot be written. */
    static ReportFile open(String path) throws AgentOptions.BadOption {
        try {
            Path given = Path.of(path).toAbsolutePath().normalize();
            BasicFileAttributes attributes = Files.exists(given) ? Files.readAttributes(given, BasicFileAttributes.class)
                                                                 : null;
            if (attributes != null && attributes.isDirectory()) throw refused(path, "is a folder");
            if (given.startsWith("/dev") || given.startsWith("/proc") || attributes != null && !attributes.isRegularFile()) {
                OutputStream stream = attributes != null && attributes.isOther()
                    ? new FileOutputStream(new RandomAccessFile(given.toFile(), "rw").getFD())
                    : new FileOutputStream(given.toFile(), true);
                return new ReportFile(path, null, stream);
            }
            Path file = attributes != null ? given.toRealPath() : given;
            Files.delete(beside(file));  // the folder takes a new file
            return new ReportFile(path, file, null);
        } catch (InvalidPathException e) {
            throw refused(path, "not a path (" + Messages.printable(e.getReason()) + ")");
        } catch (IOException e) {
            String why = Messages.message(e);
            int reason = why.lastIndexOf(" (");  // FileOutputStream's: "PATH (reason)"
            if (reason >= 0 && why.endsWith(")")) why = why.substring(reason + 2, why.length() - 1);
            throw refused(path, "cannot be written (" + why + ")");
        }
    }

    private static AgentOptions.BadOption refused(String path, String why) {
        return new AgentOptions.BadOption("option report=" + Messages.printable(path) + ": " + why);
    }

    /** A new, empty file beside `file`, named after it. */
    private static Path beside(Path file) throws IOException {
        String stem = "." + file.getFileName() + "." + ProcessHandle.current().pid();
        for (int n = 0;; ++n) {
            Path temporary = file.resolveSibling(stem + (n == 0 ? "" : "-" + n) + ".tmp");
            try {
                return Files.write(temporary, new byte[0], StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE);
            } catch (FileAlreadyExistsException e) {
                if (n == 100) throw e;
            }
        }
    }

    /** Writes the report; says on standard error if it could not. */
    @Override
    public void accept(String text) {
        if (stream instanceof PrintStream) {  // standard error, in its own encoding
            PrintStream standardError = (PrintStream) stream;
            standardError.print(text);
            standardError.flush();
            return;
        }
        byte[] bytes = text.getBytes(Charset.defaultCharset());
        Path temporary = null;
        try {
            if (stream != null) {
                stream.write(bytes);
                stream.flush();
                return;
            }
            temporary = beside(file);
            Files.write(temporary, bytes, StandardOpenOption.WRITE);
            if (Files.exists(file)) {
                PosixFileAttributeView view = Files.getFileAttributeView(temporary, PosixFileAttributeView.class);
                if (view != null) view.setPermissions(Files.getPosixFilePermissions(file));
            }
            Files.move(temporary, file, StandardCopyOption.ATOMIC_MOVE, StandardCopyOption.REPLACE_EXISTING);
        } catch (IOException | RuntimeException e) {
            try {
                if (temporary != null) Files.deleteIfExists(temporary);
            } catch (IOException ignored) {
                // Said below.
            }
            System.err.println("NativeWrapper: report=" + Messages.printable(path) + ": not written ("
                               + Messages.message(e) + ")");
        }
    }
}
