package org.tolvarin.wrapper.rewrite;

import java.nio.charset.StandardCharsets;
import java.util.Arrays;

/**
 * A growing buffer of big-endian class-file bytes, and the readers of the
 * unsigned numbers of a class file: all that the writer needs, with no
 * stream and no copy per call.
 */
final class Bytes {
    private byte[] data;
    private int length;

    Bytes(int capacity) {
        data = new byte[Math.max(capacity, 16)];
    }

    int length() {
        return length;
    }

    Bytes u1(int value) {
        room(1);
        data[length++] = (byte) value;
        return this;
    }

    Bytes u2(int value) {
        room(2);
        data[length++] = (byte) (value >>> 8);
        data[length++] = (byte) value;
        return this;
    }

    Bytes u4(int value) {
        room(4);
        data[length++] = (byte) (value >>> 24);
        data[length++] = (byte) (value >>> 16);
        data[length++] = (byte) (value >>> 8);
        data[length++] = (byte) value;
        return this;
    }

    Bytes bytes(byte[] from, int offset, int count) {
        room(count);
        System.arraycopy(from, offset, data, length, count);
        length += count;
        return this;
    }

    Bytes bytes(Bytes from) {
        return bytes(from.data, 0, from.length);
    }

    /** Overwrites the two bytes at `at` (a length or an offset known only later). */
    void setU2(int at, int value) {
        data[at] = (byte) (value >>> 8);
        data[at + 1] = (byte) value;
    }

    /** Overwrites the four bytes at `at`. */
    void setU4(int at, int value) {
        data[at] = (byte) (value >>> 24);
        data[at + 1] = (byte) (value >>> 16);
        data[at + 2] = (byte) (value >>> 8);
        data[at + 3] = (byte) value;
    }

    /**
     * A text in the class file's modified UTF-8 (JVMS 4.4.7): NUL and the
     * characters above U+07FF in more bytes than UTF-8 would, each half of
     * a surrogate pair on its own.
     */
    Bytes utf8(String text) {
        // ASCII without NUL is the same in both: the JDK's encoder (compiled long before the tool's code) does it.
        byte[] ascii = text.getBytes(StandardCharsets.UTF_8);
        if (ascii.length == text.length() && text.indexOf(0) < 0 && ascii.length <= 0xFFFF) {
            return u2(ascii.length).bytes(ascii, 0, ascii.length);
        }
        int size = 0, count = text.length();
        for (int i = 0; i < count; ++i) {
            char c = text.charAt(i);
            size += c != 0 && c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        }
        if (size > 0xFFFF) throw new IllegalArgumentException("a text of " + size + " bytes, more than a constant holds");
        // Sized first and written in place: at load time this runs in the interpreter, a call a byte would show.
        room(2 + size);
        byte[] d = data;
        int at = length;
        d[at++] = (byte) (size >>> 8);
        d[at++] = (byte) size;
        for (int i = 0; i < count; ++i) {
            char c = text.charAt(i);
            if (c != 0 && c < 0x80) {
                d[at++] = (byte) c;
            } else if (c < 0x800) {
                d[at++] = (byte) (0xC0 | c >> 6);
                d[at++] = (byte) (0x80 | c & 0x3F);
            } else {
                d[at++] = (byte) (0xE0 | c >> 12);
                d[at++] = (byte) (0x80 | c >> 6 & 0x3F);
                d[at++] = (byte) (0x80 | c & 0x3F);
            }
        }
        length = at;
        return this;
    }

    byte[] toArray() {
        return Arrays.copyOf(data, length);
    }

    private void room(int more) {
        if (length + more > data.length) data = Arrays.copyOf(data, Math.max(data.length * 2, length + more));
    }

    static int u1(byte[] b, int at) {
        return b[at] & 0xFF;
    }

    static int u2(byte[] b, int at) {
        return (b[at] & 0xFF) << 8 | b[at + 1] & 0xFF;
    }

    static int u4(byte[] b, int at) {
        return (b[at] & 0xFF) << 24 | (b[at + 1] & 0xFF) << 16 | (b[at + 2] & 0xFF) << 8 | b[at + 3] & 0xFF;
    }
}
