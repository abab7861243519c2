package org.tolvarin.wrapper.classfile;

/**
 * A class file's fingerprint, which tells versions of a class apart in the
 * report: MurmurHash64A (Austin Appleby's, seed 0) of its bytes, 8 at a
 * time. Not a cryptographic digest: nobody gains by making two versions of
 * their own class collide, and the tool as a Java agent computes this for
 * every class it wraps, mostly before the JIT has compiled it, where a
 * SHA-1 of the file cost a fifth of the transformer's time.
 */
public final class Fingerprint {
    private static final long M = 0xc6a4a7935bd1e995L;
    private static final int R = 47;

    private Fingerprint() {}

    /**
     * The fingerprint of some bytes.
     *
     * @param bytes any bytes
     * @return their 64-bit hash
     */
    public static long of(byte[] bytes) {
        long h = bytes.length * M;
        int whole = bytes.length & ~7;
        for (int at = 0; at < whole; at += 8) {
            // Spelt out, not a call, and in two ints: this loop runs interpreted at first, where each
            // byte widened to a long is one more instruction.
            int low = bytes[at] & 0xff | (bytes[at + 1] & 0xff) << 8 | (bytes[at + 2] & 0xff) << 16 | bytes[at + 3] << 24;
            int high = bytes[at + 4] & 0xff | (bytes[at + 5] & 0xff) << 8 | (bytes[at + 6] & 0xff) << 16
                       | bytes[at + 7] << 24;
            long k = low & 0xffffffffL | (long) high << 32;
            k *= M;
            k ^= k >>> R;
            k *= M;
            h ^= k;
            h *= M;
        }
        if (whole < bytes.length) {
            h ^= littleEndian(bytes, whole, bytes.length - whole);
            h *= M;
        }
        h ^= h >>> R;
        h *= M;
        h ^= h >>> R;
        return h;
    }

    /** The `count` bytes at `at` as a little-endian number. */
    private static long littleEndian(byte[] bytes, int at, int count) {
        long value = 0;
        for (int i = count - 1; i >= 0; --i) value = value << 8 | (bytes[at + i] & 0xffL);
        return value;
    }
}
