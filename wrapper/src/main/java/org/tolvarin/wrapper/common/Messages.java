package org.tolvarin.wrapper.common;

import java.nio.file.AccessDeniedException;
import java.nio.file.DirectoryNotEmptyException;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.FileSystemException;
import java.nio.file.FileSystemLoopException;
import java.nio.file.NoSuchFileException;
import java.nio.file.NotDirectoryException;

/** How the tool words what went wrong: one printable line, the system's own reason where it gives one. */
public final class Messages {
    private Messages() {}

    /**
     * What went wrong, without the file: the system's reason where it gives one.
     *
     * @param e what was thrown
     * @return the reason, printable
     */
    public static String message(Exception e) {
        if (e instanceof FileSystemException) {
            FileSystemException f = (FileSystemException) e;
            if (f.getReason() != null) return printable(f.getReason());
            if (e instanceof NoSuchFileException) return "No such file or directory";
            if (e instanceof AccessDeniedException) return "Permission denied";
            if (e instanceof FileAlreadyExistsException) return "File exists";
            if (e instanceof NotDirectoryException) return "Not a directory";
            if (e instanceof DirectoryNotEmptyException) return "Directory not empty";
            if (e instanceof FileSystemLoopException) return "Too many levels of symbolic links";
        }
        return printable(e.getMessage() != null ? e.getMessage() : e.toString());
    }

    /**
     * A text's first line, without its line break.
     *
     * @param text any text
     * @return what comes before its first line break, or all of it
     */
    public static String firstLine(String text) {
        return text.split("\\R", 2)[0];
    }

    /**
     * A text as one printable line: control characters, and what no locale shows, as \\uXXXX.
     *
     * @param text any text
     * @return the text on one line
     */
    public static String printable(String text) {
        StringBuilder line = new StringBuilder(text.length());
        for (int i = 0; i < text.length(); ++i) {
            char c = text.charAt(i);
            if (c < 0x20 || c == 0x7f || c == '\uFFFD') {
                line.append(String.format("\\u%04x", (int) c));
            } else {
                line.append(c);
            }
        }
        return line.toString();
    }
}
