package org.tolvarin.wrapper.engine;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.zip.CRC32;

import org.tolvarin.wrapper.Refusal;
import org.tolvarin.wrapper.common.Messages;

/**
 * Where the entries of a wrapped jar or folder go: OUTPUT itself (a jar or a
 * folder, {@link Output}), a jar being written inside another one
 * ({@link ZipEntries}), or a folder of OUTPUT that one of several inputs
 * goes into ({@link #under}). An entry stored in the input, not deflated,
 * is stored in a jar again: a jar inside a jar must stay stored for the
 * launchers that open it in place.
 */
abstract class Entries {
    /** How an entry is stored, not deflated: its size and CRC, which a jar needs before its bytes. */
    static final class Stored {
        final long size;
        final long crc;

        Stored(long size, long crc) {
            this.size = size;
            this.crc = crc;
        }
    }

    /** A folder entry, stored if `stored`. */
    abstract void directory(String name, long time, boolean stored) throws Refusal;

    /** A stream for entry `name`, stored if `stored` is not null, which closing ends. */
    abstract OutputStream open(String name, long time, Stored stored) throws IOException, Refusal;

    /** A failed write of entry `name`. */
    abstract Refusal failed(String name, IOException e);

    /** An entry of these bytes, stored if `stored`. */
    final void write(String name, byte[] bytes, long time, boolean stored) throws Refusal {
        Stored how = null;
        if (stored) {
            CRC32 crc = new CRC32();
            crc.update(bytes, 0, bytes.length);
            how = new Stored(bytes.length, crc.getValue());
        }
        try (OutputStream out = open(name, time, how)) {
            out.write(bytes);
        } catch (IOException e) {
            throw failed(name, e);
        }
    }

    /** An entry of `input` copied as it is, stored if it was, a buffer at a time. */
    final void copy(Input input, Input.Item item) throws Refusal {
        InputStream in;
        try {
            in = input.open(item);
        } catch (IOException e) {
            throw new Refusal(input.where(item) + ": " + Messages.message(e));
        }
        Stored stored = item.stored() ? new Stored(item.size(), item.crc()) : null;
        try (InputStream from = in; OutputStream out = open(item.name(), item.time(), stored)) {
            pump(from, out, input.where(item));
        } catch (IOException e) {
            throw failed(item.name(), e);
        }
    }

    /** An entry of a file's bytes (a jar wrapped inside this one, or one of several inputs), stored if `stored`. */
    final void writeFile(String name, long time, Path file, boolean stored, String shown) throws Refusal {
        Stored how = null;
        try {
            if (stored) how = new Stored(Files.size(file), crc(file));
        } catch (IOException e) {
            throw new Refusal(shown + ": " + Messages.message(e));
        }
        try (InputStream from = Files.newInputStream(file); OutputStream out = open(name, time, how)) {
            pump(from, out, shown);
        } catch (IOException e) {
            throw failed(name, e);
        }
    }

    /** These entries, each named `prefix` + its name. */
    final Entries under(final String prefix) {
        final Entries to = this;
        return new Entries() {
            @Override
            void directory(String name, long time, boolean stored) throws Refusal {
                to.directory(prefix + name, time, stored);
            }

            @Override
            OutputStream open(String name, long time, Stored stored) throws IOException, Refusal {
                return to.open(prefix + name, time, stored);
            }

            @Override
            Refusal failed(String name, IOException e) {
                return to.failed(prefix + name, e);
            }
        };
    }

    /** Copies `from` to `out`; a failed read is refused naming `shown`, a failed write is thrown. */
    private static void pump(InputStream from, OutputStream out, String shown) throws IOException, Refusal {
        byte[] buffer = new byte[1 << 16];
        for (;;) {
            int count;
            try {
                count = from.read(buffer);
            } catch (IOException e) {
                throw new Refusal(shown + ": " + Messages.message(e));
            }
            if (count < 0) return;
            out.write(buffer, 0, count);
        }
    }

    private static long crc(Path file) throws IOException {
        CRC32 crc = new CRC32();
        byte[] buffer = new byte[1 << 16];
        try (InputStream in = Files.newInputStream(file)) {
            for (int count; (count = in.read(buffer)) >= 0;) crc.update(buffer, 0, count);
        }
        return crc.getValue();
    }
}
