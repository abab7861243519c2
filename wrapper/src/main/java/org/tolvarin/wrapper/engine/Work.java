package org.tolvarin.wrapper.engine;

import java.io.IOException;
import java.io.InputStream;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;

import org.tolvarin.wrapper.Refusal;
import org.tolvarin.wrapper.common.FileTrees;
import org.tolvarin.wrapper.common.Leftovers;
import org.tolvarin.wrapper.common.Messages;

/**
 * The files a run needs on the way: a jar inside a jar, taken out to be
 * read (a jar is read from a file), and its wrapped copy before it goes into
 * the outer jar (a stored entry needs its size and CRC first). They go into
 * a hidden folder beside OUTPUT, {@code .OUTPUT.<random>.work}, made at the
 * first one, which the end of the run removes, and an interrupted run's
 * shutdown hook too.
 */
final class Work implements AutoCloseable {
    private final Output output;
    private Path folder;
    private int files;

    Work(Output output) {
        this.output = output;
    }

    /** A new empty file's path in the folder. */
    Path file() throws Refusal {
        try {
            if (folder == null) folder = create();
            return folder.resolve(Integer.toString(files++) + ".jar");
        } catch (IOException e) {
            throw new Refusal(output.shown + ": " + Messages.message(e));
        }
    }

    /** An entry of a jar, taken out into a file of its own. */
    Path extract(Input in, Input.Item item) throws Refusal {
        Path file = file();
        try (InputStream from = in.open(item)) {
            Files.copy(from, file, StandardCopyOption.REPLACE_EXISTING);
        } catch (IOException e) {
            throw new Refusal(in.where(item) + ": " + Messages.message(e));
        }
        return file;
    }

    /** A file that has served, removed at once, so that the folder holds a few at a time. */
    void delete(Path file) {
        try {
            if (folder != null && file.startsWith(folder)) Files.deleteIfExists(file);
        } catch (IOException e) {
            // Removed with the folder at the end.
        }
    }

    private Path create() throws IOException {
        for (int tries = 0;; ++tries) {
            Path made = output.beside("work");
            try {
                synchronized (Leftovers.lock()) {  // made and known at once
                    Files.createDirectory(made);
                    Leftovers.add(made);
                }
                return made;
            } catch (FileAlreadyExistsException e) {
                if (tries == 10) throw e;
            }
        }
    }

    @Override
    public void close() {
        if (folder == null) return;
        FileTrees.delete(folder);
        Leftovers.remove(folder);
    }
}
