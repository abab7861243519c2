package org.tolvarin.wrapper.classfile;

/**
 * The SHA-1 digest (FIPS 180-4) that serialization hashes with: the tool's
 * own, since java.security's digests load classes (providers, and on some
 * releases NIO) that a program run with the tool as a Java agent may want
 * wrapped.
 */
public final class Sha1 {
    private static final int[] START = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};

    private Sha1() {}

    /**
     * The digest of a message.
     *
     * @param message any bytes
     * @return its 20-byte SHA-1
     */
    public static byte[] digest(byte[] message) {
        int[] h = START.clone();
        int[] w = new int[80];
        int whole = message.length / 64 * 64;
        // The whole blocks where they are (a class file is not copied), then the padded rest.
        for (int at = 0; at < whole; at += 64) compress(h, w, message, at);
        byte[] rest = padded(message, whole);
        for (int at = 0; at < rest.length; at += 64) compress(h, w, rest, at);
        byte[] digest = new byte[20];
        for (int i = 0; i < 20; ++i) digest[i] = (byte) (h[i / 4] >>> (24 - 8 * (i % 4)));
        return digest;
    }

    /** The message's bytes from `from` on, a 1 bit, zeros, and its length in bits: one or two blocks of 64 bytes. */
    private static byte[] padded(byte[] message, int from) {
        int left = message.length - from;
        byte[] padded = new byte[left + 8 < 64 ? 64 : 128];
        System.arraycopy(message, from, padded, 0, left);
        padded[left] = (byte) 0x80;
        long bits = (long) message.length * 8;
        for (int i = 0; i < 8; ++i) padded[padded.length - 1 - i] = (byte) (bits >>> (8 * i));
        return padded;
    }

    /**
     * One block into the state. The rotations are spelt out and the four
     * kinds of round are loops of their own: at load time this runs in the
     * interpreter, where Integer.rotateLeft is a call and a choice per round
     * is three more comparisons.
     */
    private static void compress(int[] h, int[] w, byte[] bytes, int at) {
        for (int t = 0; t < 16; ++t) {
            int i = at + t * 4;
            w[t] = (bytes[i] & 0xff) << 24 | (bytes[i + 1] & 0xff) << 16 | (bytes[i + 2] & 0xff) << 8 | (bytes[i + 3] & 0xff);
        }
        for (int t = 16; t < 80; ++t) {
            int x = w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16];
            w[t] = x << 1 | x >>> 31;
        }
        int a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int t = 0; t < 20; ++t) {
            int next = (a << 5 | a >>> 27) + ((b & c) | (~b & d)) + 0x5A827999 + e + w[t];
            e = d;
            d = c;
            c = b << 30 | b >>> 2;
            b = a;
            a = next;
        }
        for (int t = 20; t < 40; ++t) {
            int next = (a << 5 | a >>> 27) + (b ^ c ^ d) + 0x6ED9EBA1 + e + w[t];
            e = d;
            d = c;
            c = b << 30 | b >>> 2;
            b = a;
            a = next;
        }
        for (int t = 40; t < 60; ++t) {
            int next = (a << 5 | a >>> 27) + ((b & c) | (b & d) | (c & d)) + 0x8F1BBCDC + e + w[t];
            e = d;
            d = c;
            c = b << 30 | b >>> 2;
            b = a;
            a = next;
        }
        for (int t = 60; t < 80; ++t) {
            int next = (a << 5 | a >>> 27) + (b ^ c ^ d) + 0xCA62C1D6 + e + w[t];
            e = d;
            d = c;
            c = b << 30 | b >>> 2;
            b = a;
            a = next;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
}
