package org.tolvarin.wrapper.common;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.util.Comparator;
import java.util.stream.Stream;

/** The work trees the tool makes beside what it writes, removed when they have served. */
public final class FileTrees {
    private FileTrees() {}

    /**
     * A folder and all it holds deleted, as far as it can be: what cannot be
     * is left (a hidden name beside the output), never an error.
     *
     * @param root the folder
     */
    public static void delete(Path root) {
        if (!Files.exists(root, LinkOption.NOFOLLOW_LINKS)) return;
        try (Stream<Path> walk = Files.walk(root)) {
            for (Path path : (Iterable<Path>) walk.sorted(Comparator.reverseOrder())::iterator) {
                Files.deleteIfExists(path);
            }
        } catch (IOException | RuntimeException e) {
            // Left behind: a hidden name beside OUTPUT.
        }
    }
}
