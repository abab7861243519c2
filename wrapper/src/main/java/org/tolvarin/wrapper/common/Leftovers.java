package org.tolvarin.wrapper.common;

import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.util.LinkedHashSet;
import java.util.Set;

/**
 * What the tool has begun beside the user's files and not finished: its
 * temporary files and folders, and the JDK's programs it runs. Should the VM
 * end before (Ctrl-C, a SIGTERM), its shutdown hook ends those programs and
 * removes those files, so that nothing of an unfinished run is left. A job
 * finishes under the same lock as the hook, so that the hook never removes
 * what is being put in place.
 */
public final class Leftovers {
    private static final Set<Path> TREES = new LinkedHashSet<>();
    private static final Set<Process> PROCESSES = new LinkedHashSet<>();
    private static boolean hooked;
    /** Whether the hook has cleaned up: what is begun after that is ended at once. */
    private static boolean cleaned;

    private Leftovers() {}

    /**
     * A file or folder to remove should the VM end first.
     *
     * @param tree the temporary file or folder
     */
    public static synchronized void add(Path tree) {
        hook();
        TREES.add(tree);
        if (cleaned) clean();  // the VM ends: the job's thread must not leave it behind the hook
    }

    /**
     * A file or folder that is no longer the tool's to remove: put in place, or removed.
     *
     * @param tree as given to {@link #add(Path)}
     */
    public static synchronized void remove(Path tree) {
        TREES.remove(tree);
    }

    /**
     * A program to end should the VM end first.
     *
     * @param process the running program
     */
    public static synchronized void add(Process process) {
        hook();
        PROCESSES.add(process);
        if (cleaned) clean();
    }

    /**
     * A program that has ended.
     *
     * @param process as given to {@link #add(Process)}
     */
    public static synchronized void remove(Process process) {
        PROCESSES.remove(process);
    }

    /**
     * The lock a job takes to put its work in place, which the shutdown hook
     * takes too.
     *
     * @return the lock
     */
    public static Object lock() {
        return Leftovers.class;
    }

    private static void hook() {
        if (hooked) return;
        hooked = true;
        try {
            Runtime.getRuntime().addShutdownHook(new Thread(Leftovers::clean, "native wrapper leftovers"));
        } catch (IllegalStateException e) {
            // The VM ends already: nothing more will be written.
        }
    }

    /**
     * At the VM's end: the programs ended (and waited for), then the files
     * removed. The job's own thread runs on meanwhile and may add a file to
     * a folder as it is being removed, so each tree is removed again until
     * it is gone (once its folder is, nothing can be made in it).
     */
    private static synchronized void clean() {
        cleaned = true;
        for (Process process : PROCESSES) {
            process.destroy();
            try {
                process.waitFor();
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }
        PROCESSES.clear();
        for (Path tree : TREES) {
            for (int tries = 0; tries < 100 && Files.exists(tree, LinkOption.NOFOLLOW_LINKS); ++tries) {
                FileTrees.delete(tree);
            }
        }
        TREES.clear();
    }
}
