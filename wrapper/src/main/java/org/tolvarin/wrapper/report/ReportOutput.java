package org.tolvarin.wrapper.report;

import java.io.IOException;
import java.io.OutputStream;
import java.io.RandomAccessFile;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.BasicFileAttributes;
import java.nio.file.attribute.PosixFileAttributeView;

/**
 * A report's file written safely, by the rule the runtime writes its own
 * by: a regular file (or none yet) whole, into a new file beside it
 * ({@code .NAME.<hex>.tmp}, with the old one's permissions) that then
 * replaces it by one rename, so that it is never left cut short and nothing
 * else is left beside it; what is not a regular file (a pipe, a FIFO, a
 * device, any path under /dev or /proc) at its end, as a program's own
 * output is, a FIFO opened for reading too so that it never waits for a
 * reader. A symbolic link is replaced, its target left alone: nothing is
 * written outside the file named.
 */
final class ReportOutput {
    private ReportOutput() {}

    static void write(Path file, byte[] bytes) throws IOException {
        Path given = file.toAbsolutePath().normalize();
        if (Files.isDirectory(given, LinkOption.NOFOLLOW_LINKS)) throw new IOException("is a folder");
        if (given.startsWith("/dev") || given.startsWith("/proc")
            || Files.exists(given) && !Files.isRegularFile(given) && !Files.isSymbolicLink(given)) {
            atItsEnd(given, bytes);
            return;
        }
        Path temporary = beside(given);
        try {
            Files.write(temporary, bytes);
            if (Files.isRegularFile(given, LinkOption.NOFOLLOW_LINKS)
                && Files.getFileAttributeView(given, PosixFileAttributeView.class) != null) {
                Files.setPosixFilePermissions(temporary, Files.getPosixFilePermissions(given));
            }
            Files.move(temporary, given, StandardCopyOption.ATOMIC_MOVE, StandardCopyOption.REPLACE_EXISTING);
        } finally {
            Files.deleteIfExists(temporary);
        }
    }

    private static void atItsEnd(Path file, byte[] bytes) throws IOException {
        if (Files.exists(file) && Files.readAttributes(file, BasicFileAttributes.class).isOther()) {
            try (RandomAccessFile other = new RandomAccessFile(file.toFile(), "rw")) {
                other.write(bytes);
            }
            return;
        }
        try (OutputStream out = Files.newOutputStream(file, StandardOpenOption.CREATE, StandardOpenOption.APPEND)) {
            out.write(bytes);
        }
    }

    /** A new, empty file beside `file`, that nothing else has: .NAME.<hex>.tmp (the clock's, not a random: no generator loaded at exit). */
    private static Path beside(Path file) throws IOException {
        for (int tries = 0;; ++tries) {
            Path temporary = file.resolveSibling("." + file.getFileName() + "."
                                                 + Long.toHexString(System.nanoTime()) + ".tmp");
            try {
                return Files.createFile(temporary);
            } catch (FileAlreadyExistsException e) {
                if (tries == 10) throw e;
            }
        }
    }
}
