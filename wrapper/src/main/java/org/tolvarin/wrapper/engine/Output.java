package org.tolvarin.wrapper.engine;

import java.io.BufferedOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.channels.Channels;
import java.nio.channels.FileChannel;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.FileTime;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ThreadLocalRandom;
import java.util.stream.Stream;

import org.tolvarin.wrapper.Refusal;
import org.tolvarin.wrapper.common.FileTrees;
import org.tolvarin.wrapper.common.Leftovers;
import org.tolvarin.wrapper.common.Messages;
import org.tolvarin.wrapper.common.Streams;

/**
 * What the tool writes, atomically: everything goes into a temporary file or
 * folder beside OUTPUT, and only {@link #commit} puts it in place, so that
 * a refusal or a failure at any point leaves no trace and an existing OUTPUT
 * as it was. A jar replaces OUTPUT by one rename. A folder becomes OUTPUT by
 * one rename; into an existing folder its files are moved one by one, each
 * file it replaces kept aside until all are in place, and put back if any
 * move fails. Nothing is written through a symbolic link: a folder OUTPUT,
 * or a folder inside it, that is a link is refused.
 */
abstract class Output extends Entries implements AutoCloseable {
    final Path target;
    final Path shown;
    private final List<Path> createdParents = new ArrayList<>();
    boolean committed;

    private Output(Path output) throws Refusal {
        shown = output;
        target = output.toAbsolutePath().normalize();
        if (target.getParent() == null) throw new Refusal(output + ": the root folder cannot be an output");
        try {
            Path missing = target.getParent();
            List<Path> parents = new ArrayList<>();
            while (missing != null && !Files.exists(missing, LinkOption.NOFOLLOW_LINKS)) {
                parents.add(0, missing);
                missing = missing.getParent();
            }
            for (Path parent : parents) {
                synchronized (Leftovers.lock()) {  // made and known at once
                    Files.createDirectory(parent);
                    createdParents.add(0, parent);
                    if (createdParents.size() == 1) Leftovers.add(parent);  // the outermost: all of them
                }
            }
        } catch (IOException e) {
            discardParents();
            throw new Refusal(output + ": " + Messages.message(e));
        }
    }

    /** OUTPUT as a jar, or as a folder. */
    static Output create(Path output, boolean jar) throws Refusal {
        Path target = output.toAbsolutePath().normalize();
        boolean link = Files.isSymbolicLink(target);
        if (jar && Files.isDirectory(target, LinkOption.NOFOLLOW_LINKS)) {
            throw new Refusal(output + ": is a folder; an output named .jar or .war is written as a jar file");
        }
        if (!jar && link) {
            throw new Refusal(output + ": a symbolic link, which the tool writes nothing through");
        }
        if (!jar && Files.exists(target, LinkOption.NOFOLLOW_LINKS) && !Files.isDirectory(target)) {
            throw new Refusal(output + ": is a file; an output not named .jar or .war is written as a folder");
        }
        return jar ? new Jar(output) : new Folder(output);
    }

    /** A name beside OUTPUT that nothing has: .OUTPUT.<random>.<what>. */
    final Path beside(String what) {
        return target.resolveSibling("." + target.getFileName() + "."
                                     + Long.toHexString(ThreadLocalRandom.current().nextLong() >>> 1) + "." + what);
    }

    /** The whole output, as it is: a jar copied byte for byte. */
    void copyFile(InputStream in) throws IOException {
        throw new UnsupportedOperationException("only a jar is copied whole");
    }

    /**
     * Puts everything written in place, under the lock of what an ended VM
     * leaves, so that an interrupted run never removes half of it.
     */
    final void commit() throws Refusal {
        synchronized (Leftovers.lock()) {
            put();
            // What was put in place is the user's now; the temporary file or folder is removed by close.
            if (committed && !createdParents.isEmpty()) Leftovers.remove(createdParents.get(createdParents.size() - 1));
        }
    }

    /** Puts everything written in place: sets committed. */
    abstract void put() throws Refusal;

    /** Everything written so far removed, if it was not put in place. */
    @Override
    public abstract void close();

    @Override
    Refusal failed(String name, IOException e) {
        return new Refusal(shown + ": " + Messages.printable(name) + ": " + Messages.message(e));
    }

    final void discardParents() {
        if (!createdParents.isEmpty()) Leftovers.remove(createdParents.get(createdParents.size() - 1));
        for (Path parent : createdParents) {
            try {
                Files.deleteIfExists(parent);
            } catch (IOException e) {
                // Not empty: something else wrote there meanwhile.
            }
        }
        createdParents.clear();
    }

    /** A jar, written to a temporary file beside it, then renamed over it. */
    private static final class Jar extends Output {
        private final Path temp;
        private final FileChannel channel;
        private ZipEntries zip;  // made at the first entry
        private boolean raw;

        Jar(Path output) throws Refusal {
            super(output);
            Path file = null;
            FileChannel opened = null;
            for (int tries = 0; opened == null; ++tries) {
                file = beside("tmp");
                try {
                    synchronized (Leftovers.lock()) {  // made and known at once
                        opened = FileChannel.open(file, StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE);
                        Leftovers.add(file);
                    }
                } catch (FileAlreadyExistsException e) {
                    if (tries == 10) throw failedHere(e);
                } catch (IOException e) {
                    throw failedHere(e);
                }
            }
            temp = file;
            channel = opened;
        }

        private Refusal failedHere(IOException e) {
            discardParents();
            return new Refusal(shown + ": " + Messages.message(e));
        }

        private ZipEntries zip() {
            if (zip == null) zip = new ZipEntries(Channels.newOutputStream(channel), shown.toString());
            return zip;
        }

        @Override
        void directory(String name, long time, boolean stored) throws Refusal {
            zip().directory(name, time, stored);
        }

        /** Writes are buffered: a failure names the jar, not the entry it came at. */
        @Override
        Refusal failed(String name, IOException e) {
            return new Refusal(shown + ": " + Messages.message(e));
        }

        @Override
        OutputStream open(String name, long time, Stored stored) throws IOException, Refusal {
            return zip().open(name, time, stored);
        }

        @Override
        void copyFile(InputStream in) throws IOException {
            raw = true;
            Streams.copy(in, Channels.newOutputStream(channel));
        }

        @Override
        void put() throws Refusal {
            try {
                if (!raw) zip().finish();
                channel.force(true);
                if (zip != null) zip.close();  // and the channel
                channel.close();
                Files.move(temp, target, StandardCopyOption.ATOMIC_MOVE, StandardCopyOption.REPLACE_EXISTING);
                committed = true;
            } catch (IOException e) {
                throw new Refusal(shown + ": " + Messages.message(e));
            }
        }

        @Override
        public void close() {
            Leftovers.remove(temp);
            if (!committed) {
                try {
                    if (zip != null) zip.close();  // and the channel
                } catch (IOException | RuntimeException e) {
                    // After a failed write the zip may not close (its deflater ended); the channel does.
                }
                try {
                    channel.close();
                } catch (IOException e) {
                    // Only the temporary file is left to remove.
                }
                try {
                    Files.deleteIfExists(temp);
                } catch (IOException e) {
                    // Left behind: a hidden name beside OUTPUT.
                }
                discardParents();
            }
        }
    }

    /**
     * A folder, written to a temporary folder beside it, which becomes OUTPUT
     * or whose files are moved into an existing OUTPUT.
     */
    private static final class Folder extends Output {
        private final Path temp;

        Folder(Path output) throws Refusal {
            super(output);
            Path folder = null;
            for (int tries = 0; folder == null; ++tries) {
                folder = beside("tmp");
                try {
                    synchronized (Leftovers.lock()) {  // made and known at once
                        Files.createDirectory(folder);
                        Leftovers.add(folder);
                    }
                } catch (FileAlreadyExistsException e) {
                    folder = null;
                    if (tries == 10) {
                        discardParents();
                        throw new Refusal(shown + ": " + Messages.message(e));
                    }
                } catch (IOException e) {
                    discardParents();
                    throw new Refusal(shown + ": " + Messages.message(e));
                }
            }
            temp = folder;
        }

        /** Where an entry goes in the temporary folder; a name that is no plain relative path is refused. */
        private Path path(String name) throws Refusal {
            String relative = name.endsWith("/") ? name.substring(0, name.length() - 1) : name;
            String problem = null;
            if (relative.isEmpty() || relative.startsWith("/")) problem = "lies outside the folder";
            Path path = temp;
            if (problem == null) {
                for (String part : relative.split("/", -1)) {
                    if (part.equals("..")) {
                        problem = "lies outside the folder";
                    } else if (part.isEmpty() || part.equals(".")) {
                        problem = "is no plain relative path";
                    } else {
                        try {
                            path = path.resolve(part);
                            continue;
                        } catch (InvalidPathException e) {
                            String reason = e.getReason();
                            if (!reason.startsWith("Nul")) {
                                reason += " in this locale's encoding, " + System.getProperty("sun.jnu.encoding");
                            }
                            problem = "cannot be a file name here (" + reason + ")";
                        }
                    }
                    break;
                }
            }
            if (problem != null) throw new Refusal(shown + ": " + Messages.printable(name) + ": " + problem);
            return path;
        }

        @Override
        void directory(String name, long time, boolean stored) throws Refusal {
            try {
                Files.createDirectories(path(name));
            } catch (IOException e) {
                throw failed(name, e);
            }
        }

        @Override
        OutputStream open(String name, long time, Stored stored) throws IOException, Refusal {
            Path path = path(name);
            Files.createDirectories(path.getParent());
            OutputStream out = Files.newOutputStream(path, StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE);
            return new BufferedOutputStream(out, 1 << 16) {
                @Override
                public void close() throws IOException {
                    super.close();
                    if (time >= 0) Files.setLastModifiedTime(path, FileTime.fromMillis(time));
                }
            };
        }

        @Override
        void put() throws Refusal {
            if (!Files.exists(target, LinkOption.NOFOLLOW_LINKS)) {
                try {
                    Files.move(temp, target, StandardCopyOption.ATOMIC_MOVE);
                    committed = true;
                    return;
                } catch (IOException e) {
                    throw new Refusal(shown + ": " + Messages.message(e));
                }
            }
            List<Path> all = new ArrayList<>();
            try (Stream<Path> walk = Files.walk(temp)) {
                walk.skip(1).sorted().forEach(all::add);
            } catch (IOException e) {
                throw new Refusal(shown + ": " + Messages.message(e));
            }
            checkInto(all);
            moveInto(all);
        }

        /** Everything checked first: no folder of OUTPUT that a file would go into is a link, no kind changes. */
        private void checkInto(List<Path> all) throws Refusal {
            for (Path path : all) {
                Path relative = temp.relativize(path), there = target.resolve(relative);
                if (!Files.exists(there, LinkOption.NOFOLLOW_LINKS)) continue;
                boolean folder = Files.isDirectory(path, LinkOption.NOFOLLOW_LINKS);
                if (folder && Files.isSymbolicLink(there)) {
                    throw new Refusal(shown + ": " + Messages.printable(relative.toString())
                                                    + ": a symbolic link, which the tool writes nothing through");
                }
                if (folder != Files.isDirectory(there, LinkOption.NOFOLLOW_LINKS)) {
                    throw new Refusal(shown + ": " + Messages.printable(relative.toString())
                                                    + (folder ? ": a file where the output has a folder"
                                                              : ": a folder where the output has a file"));
                }
            }
        }

        /** Each file moved into the existing OUTPUT, each it replaces kept aside; all undone if a move fails. */
        private void moveInto(List<Path> all) throws Refusal {
            Path aside = beside("old");
            List<Runnable> undo = new ArrayList<>();
            try {
                Files.createDirectory(aside);
                int kept = 0;
                for (Path path : all) {
                    Path there = target.resolve(temp.relativize(path));
                    if (Files.isDirectory(path, LinkOption.NOFOLLOW_LINKS)) {
                        if (!Files.exists(there, LinkOption.NOFOLLOW_LINKS)) {
                            Files.createDirectory(there);
                            undo.add(0, () -> quietly(() -> Files.deleteIfExists(there)));
                        }
                        continue;
                    }
                    if (Files.exists(there, LinkOption.NOFOLLOW_LINKS)) {
                        Path old = aside.resolve(Integer.toString(kept++));
                        Files.move(there, old, StandardCopyOption.ATOMIC_MOVE);
                        undo.add(0, () -> quietly(() -> Files.move(old, there, StandardCopyOption.ATOMIC_MOVE)));
                    }
                    Files.move(path, there, StandardCopyOption.ATOMIC_MOVE);
                    undo.add(0, () -> quietly(() -> Files.move(there, path, StandardCopyOption.ATOMIC_MOVE)));
                }
                committed = true;
            } catch (IOException e) {
                for (Runnable step : undo) step.run();
                throw new Refusal(shown + ": " + Messages.message(e));
            } finally {
                FileTrees.delete(aside);
            }
        }

        private interface Step {
            Object run() throws IOException;
        }

        private static void quietly(Step step) {
            try {
                step.run();
            } catch (IOException e) {
                // Undoing goes on with the other steps.
            }
        }

        @Override
        public void close() {
            FileTrees.delete(temp);
            Leftovers.remove(temp);
            if (!committed) discardParents();
        }
    }
}
