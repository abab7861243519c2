package org.tolvarin.wrapper.engine;

import java.io.BufferedOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.util.zip.ZipEntry;
import java.util.zip.ZipOutputStream;

import org.tolvarin.wrapper.Refusal;
import org.tolvarin.wrapper.common.Messages;

/**
 * A jar written to a stream: OUTPUT's temporary file, or the temporary file
 * of a jar that goes inside another one. Each entry deflated, or stored
 * with the size and CRC it is given.
 */
final class ZipEntries extends Entries {
    private final ZipOutputStream zip;
    private final String shown;

    /** A jar into `out`, which messages name `shown`. */
    ZipEntries(OutputStream out, String shown) {
        this.zip = new ZipOutputStream(new BufferedOutputStream(out, 1 << 16));
        this.shown = shown;
    }

    private void begin(String name, long time, Stored stored) throws IOException, Refusal {
        ZipEntry entry;
        try {
            entry = new ZipEntry(name);
        } catch (IllegalArgumentException e) {
            throw new Refusal(shown + ": " + Messages.printable(name.substring(0, 80))
                              + "...: a name too long for a jar entry");
        }
        if (time >= 0) entry.setTime(time);
        if (stored != null) {
            entry.setMethod(ZipEntry.STORED);
            entry.setSize(stored.size);
            entry.setCompressedSize(stored.size);
            entry.setCrc(stored.crc);
        }
        zip.putNextEntry(entry);
    }

    @Override
    void directory(String name, long time, boolean stored) throws Refusal {
        try {
            begin(name, time, stored ? new Stored(0, 0) : null);
            zip.closeEntry();
        } catch (IOException e) {
            throw failed(name, e);
        }
    }

    @Override
    OutputStream open(String name, long time, Stored stored) throws IOException, Refusal {
        begin(name, time, stored);
        return new OutputStream() {
            @Override
            public void write(int b) throws IOException {
                zip.write(b);
            }

            @Override
            public void write(byte[] bytes, int offset, int length) throws IOException {
                zip.write(bytes, offset, length);
            }

            @Override
            public void close() throws IOException {
                zip.closeEntry();
            }
        };
    }

    /** Writes are buffered: a failure names the jar, not the entry it came at. */
    @Override
    Refusal failed(String name, IOException e) {
        return new Refusal(shown + ": " + Messages.message(e));
    }

    /** The central directory written and everything flushed; the stream stays open. */
    void finish() throws IOException {
        zip.finish();
        zip.flush();
    }

    /** The stream closed (after a failure, as far as it closes). */
    void close() throws IOException {
        zip.close();
    }
}
