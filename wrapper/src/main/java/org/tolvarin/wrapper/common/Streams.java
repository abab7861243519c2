package org.tolvarin.wrapper.common;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;

/**
 * Reading a stream to its end, or to a limit, and copying one into another:
 * the tool runs on Java 8, whose streams do neither.
 */
public final class Streams {
    private static final int BUFFER = 1 << 16;

    private Streams() {}

    /**
     * What is left of a stream.
     *
     * @param in the stream
     * @return its bytes to the end
     * @throws IOException when it cannot be read
     */
    public static byte[] readAll(InputStream in) throws IOException {
        return readAtMost(in, Integer.MAX_VALUE - 8);
    }

    /**
     * A stream's bytes up to a limit: fewer only at its end.
     *
     * @param in    the stream
     * @param limit how many bytes at most
     * @return the bytes read
     * @throws IOException when it cannot be read
     */
    public static byte[] readAtMost(InputStream in, int limit) throws IOException {
        ByteArrayOutputStream out = new ByteArrayOutputStream(Math.min(limit, 8192));
        byte[] buffer = new byte[Math.min(limit, BUFFER)];
        for (int left = limit; left > 0;) {
            int count = in.read(buffer, 0, Math.min(left, buffer.length));
            if (count < 0) break;
            out.write(buffer, 0, count);
            left -= count;
        }
        return out.toByteArray();
    }

    /**
     * A stream copied into another to its end.
     *
     * @param in  the stream read
     * @param out the stream written
     * @throws IOException when one cannot be read or written
     */
    public static void copy(InputStream in, OutputStream out) throws IOException {
        byte[] buffer = new byte[BUFFER];
        for (int count; (count = in.read(buffer)) >= 0;) {
            out.write(buffer, 0, count);
        }
    }
}
