package org.tolvarin.wrapper.engine;

import java.io.IOException;
import java.io.InputStream;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.attribute.BasicFileAttributes;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Objects;
import java.util.Set;
import java.util.zip.ZipEntry;
import java.util.zip.ZipException;
import java.util.zip.ZipFile;

import org.tolvarin.wrapper.Refusal;
import org.tolvarin.wrapper.common.Messages;
import org.tolvarin.wrapper.common.Streams;

/**
 * What the tool reads: the entries of a jar, or the files of a folder, each
 * read when it is needed, so that memory holds one class file at a time and
 * a resource of any size is streamed. A folder's symbolic links are
 * followed, wherever they lead (build trees link package folders in from
 * elsewhere; reading through a link harms nothing, and OUTPUT is never
 * written through one); a link to nothing, a link to a folder that holds
 * it (a loop), and any file that is neither a regular file nor a folder
 * are refused.
 */
abstract class Input implements AutoCloseable {
    /** The largest class file read, far above any class a VM loads. */
    static final int CLASS_LIMIT = 64 << 20;

    /**
     * An entry: its name in a jar ('/'-separated), whether it is a folder,
     * its time (ms, or -1), its size (-1 if not known), and for a jar's entry
     * that is stored, not deflated, its CRC (else -1), so that a copy is
     * stored as it was.
     */
    static final class Item {
        private final String name;
        private final boolean directory;
        private final long time;
        private final long size;
        private final long storedCrc;

        Item(String name, boolean directory, long time, long size, long storedCrc) {
            this.name = name;
            this.directory = directory;
            this.time = time;
            this.size = size;
            this.storedCrc = storedCrc;
        }

        String name() {
            return name;
        }

        boolean directory() {
            return directory;
        }

        long time() {
            return time;
        }

        long size() {
            return size;
        }

        /** Whether it is stored, not deflated. */
        boolean stored() {
            return storedCrc >= 0;
        }

        /** Its CRC, if it is stored. */
        long crc() {
            return storedCrc;
        }
    }

    private final Path path;
    /** How messages name it: its path, or outer.jar!/entry for a jar inside a jar. */
    private final String shown;
    /** Its entries, in order, as the subclass finds them. */
    private final List<Item> items = new ArrayList<>();

    Input(Path path, String shown) {
        this.path = path;
        this.shown = shown;
    }

    /** The jar or folder at `path`. */
    static Input open(Path path) throws Refusal {
        return open(path, path.toString());
    }

    /** The jar or folder at `path`, which messages name `shown`. */
    static Input open(Path path, String shown) throws Refusal {
        return Files.isDirectory(path) ? new Folder(path, shown) : new Jar(path, shown);
    }

    Path path() {
        return path;
    }

    /** How messages name it. */
    String shown() {
        return shown;
    }

    /** The file of a folder's entry; null in a jar. */
    Path file(Item item) {
        return null;
    }

    /** Whether it is a folder. */
    abstract boolean isFolder();

    /** Its entries, in order. */
    final List<Item> items() {
        return items;
    }

    /** An entry's bytes. */
    abstract InputStream open(Item item) throws IOException;

    /** How messages name an entry: jar!/entry or folder/entry. */
    String where(Item item) {
        return shown + (isFolder() ? "/" : "!/") + Messages.printable(item.name());
    }

    /** A class file or manifest, whole: at most CLASS_LIMIT bytes. */
    byte[] read(Item item) throws Refusal {
        if (item.size() > CLASS_LIMIT) throw tooLarge(item);
        try (InputStream in = open(item)) {
            byte[] bytes = Streams.readAtMost(in, CLASS_LIMIT + 1);
            if (bytes.length > CLASS_LIMIT) throw tooLarge(item);
            return bytes;
        } catch (IOException e) {
            throw new Refusal(where(item) + ": " + Messages.message(e));
        }
    }

    private Refusal tooLarge(Item item) {
        return new Refusal(where(item) + ": larger than " + (CLASS_LIMIT >> 20)
                                         + " MiB, more than any class file a VM loads");
    }

    @Override
    public void close() throws IOException {}

    /** A jar's entries. */
    private static final class Jar extends Input {
        private final ZipFile zip;

        Jar(Path path, String shown) throws Refusal {
            super(path, shown);
            try {
                zip = new ZipFile(path.toFile());
            } catch (ZipException e) {
                throw new Refusal(shown + ": not a jar (" + e.getMessage() + ")");
            } catch (IOException e) {
                throw new Refusal(shown + ": " + Messages.message(e));
            }
            for (ZipEntry entry : Collections.list(zip.entries())) {
                long storedCrc = entry.getMethod() == ZipEntry.STORED ? entry.getCrc() : -1;
                items().add(new Item(entry.getName(), entry.isDirectory(), entry.getTime(), entry.getSize(), storedCrc));
            }
        }

        @Override
        boolean isFolder() {
            return false;
        }

        @Override
        InputStream open(Item item) throws IOException {
            ZipEntry entry = zip.getEntry(item.name());
            if (entry == null) throw new IOException("the entry cannot be found by its name");
            return zip.getInputStream(entry);
        }

        @Override
        public void close() throws IOException {
            zip.close();
        }
    }

    /** A folder's files, by their paths relative to it, sorted. */
    private static final class Folder extends Input {
        private final Map<String, Path> files = new HashMap<>();

        Folder(Path path, String shown) throws Refusal {
            super(path, shown);
            try {
                walk(path, "", new HashSet<>(Collections.singleton(path.toRealPath())));
            } catch (IOException e) {
                throw new Refusal(shown + ": " + Messages.message(e));
            }
        }

        /** Adds the files below `folder` (named `prefix` + name); `open` holds the real folders being walked. */
        private void walk(Path folder, String prefix, Set<Path> open) throws IOException, Refusal {
            List<Path> children = new ArrayList<>();
            try (DirectoryStream<Path> stream = Files.newDirectoryStream(folder)) {
                for (Path child : stream) children.add(child);
            }
            children.sort(null);
            for (Path child : children) {
                String name = prefix + child.getFileName();
                String shown = shown() + "/" + Messages.printable(name);
                if (name.indexOf('\uFFFD') >= 0) {
                    throw new Refusal(shown + ": a file name this locale cannot read (sun.jnu.encoding "
                                                    + System.getProperty("sun.jnu.encoding")
                                                    + "); run the tool under a UTF-8 locale");
                }
                BasicFileAttributes own = Files.readAttributes(child, BasicFileAttributes.class,
                                                               LinkOption.NOFOLLOW_LINKS);
                Path target = child;
                if (own.isSymbolicLink()) {
                    if (!Files.exists(child)) {
                        throw new Refusal(shown + ": a symbolic link to nothing ("
                                                        + Files.readSymbolicLink(child) + ")");
                    }
                    target = child.toRealPath();
                }
                BasicFileAttributes attributes = Files.readAttributes(target, BasicFileAttributes.class);
                if (attributes.isDirectory()) {
                    Path key = target.toRealPath();
                    if (!open.add(key)) {
                        throw new Refusal(shown + ": a symbolic link to a folder that holds it");
                    }
                    walk(child, name + "/", open);
                    open.remove(key);
                } else if (attributes.isRegularFile()) {
                    items().add(new Item(name, false, attributes.lastModifiedTime().toMillis(), attributes.size(), -1));
                    files.put(name, child);
                } else {
                    throw new Refusal(shown + ": neither a file nor a folder");
                }
            }
        }

        @Override
        boolean isFolder() {
            return true;
        }

        @Override
        InputStream open(Item item) throws IOException {
            return Files.newInputStream(files.get(item.name()));
        }

        @Override
        Path file(Item item) {
            return files.get(item.name());
        }
    }
}
