package org.tolvarin.wrapper.classfile;

import java.util.Arrays;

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
        byte[] padded = padded(message);
        int[] h = START.clone();
        int[] w = new int[80];
        for (int block = 0; block < padded.length / 64; ++block) {
            for (int t = 0; t < 16; ++t) {
                int at = block * 64 + t * 4;
                w[t] = (padded[at] & 0xff) << 24 | (padded[at + 1] & 0xff) << 16 | (padded[at + 2] & 0xff) << 8
                       | (padded[at + 3] & 0xff);
            }
            for (int t = 16; t < 80; ++t) w[t] = Integer.rotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
            compress(h, w);
        }
        byte[] digest = new byte[20];
        for (int i = 0; i < 20; ++i) digest[i] = (byte) (h[i / 4] >>> (24 - 8 * (i % 4)));
        return digest;
    }

    /** The message, a 1 bit, zeros, and its length in bits: whole blocks of 64 bytes. */
    private static byte[] padded(byte[] message) {
        int blocks = (message.length + 8) / 64 + 1;
        byte[] padded = Arrays.copyOf(message, blocks * 64);
        padded[message.length] = (byte) 0x80;
        long bits = (long) message.length * 8;
        for (int i = 0; i < 8; ++i) padded[padded.length - 1 - i] = (byte) (bits >>> (8 * i));
        return padded;
    }

    /** The 80 rounds over one block's schedule `w`, added into `h`. */
    private static void compress(int[] h, int[] w) {
        int a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int t = 0; t < 80; ++t) {
            int f = t < 20 ? ((b & c) | (~b & d)) + 0x5A827999
                  : t < 40 ? (b ^ c ^ d) + 0x6ED9EBA1
                  : t < 60 ? ((b & c) | (b & d) | (c & d)) + 0x8F1BBCDC
                  : (b ^ c ^ d) + 0xCA62C1D6;
            int next = Integer.rotateLeft(a, 5) + f + e + w[t];
            e = d;
            d = c;
            c = Integer.rotateLeft(b, 30);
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
