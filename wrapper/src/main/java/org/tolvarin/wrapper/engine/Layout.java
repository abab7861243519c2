package org.tolvarin.wrapper.engine;

import java.nio.file.Path;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;

/**
 * The layouts the tool knows: which files are jars, and which jars inside a
 * jar it opens and wraps in place. Those are the jars of the folders that a
 * launcher or a container puts on a class path: an executable jar's
 * {@code BOOT-INF/lib/}, a web application's {@code WEB-INF/lib/}, and a
 * distribution's {@code lib/} (at the top, or in its one top folder). A jar
 * anywhere else inside a jar is data as far as the tool knows (a test's
 * fixture, a plugin a program unpacks): it is copied, and the tool says so.
 * In a folder every jar is opened, wherever it lies.
 */
final class Layout {
    /** The folders inside a jar whose jars are opened, as the notice names them. */
    static final List<String> LIBRARY_FOLDERS = Collections.unmodifiableList(
        Arrays.asList("BOOT-INF/lib/", "WEB-INF/lib/", "lib/"));

    private Layout() {}

    /** Whether a file of this name is a jar: OUTPUT so named is written as one, and a folder's is opened. */
    static boolean isArchive(Path path) {
        return path.getFileName() != null && isArchiveName(path.getFileName().toString());
    }

    /** Whether a file name is a jar's: .jar, or a web application's .war. */
    static boolean isArchiveName(String name) {
        return name.endsWith(".jar") || name.endsWith(".war");
    }

    /** Whether an entry of a jar is a jar. */
    static boolean isJarEntry(String entry) {
        return !entry.endsWith("/") && entry.endsWith(".jar");
    }

    /** Whether a jar entry of a jar lies directly in one of the library folders (a distribution's one level down). */
    static boolean isOpened(String entry) {
        String folder = entry.substring(0, entry.lastIndexOf('/') + 1);
        if (LIBRARY_FOLDERS.contains(folder)) return true;
        int top = folder.indexOf('/');
        return top > 0 && folder.substring(top + 1).equals("lib/") && !folder.startsWith("META-INF/");
    }

    /** The file name of an entry: what the report calls a jar inside a jar. */
    static String fileName(String entry) {
        return entry.substring(entry.lastIndexOf('/') + 1);
    }
}
