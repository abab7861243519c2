package org.tolvarin.wrapper.classfile;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.Arrays;
import java.util.HashSet;
import java.util.Random;
import java.util.Set;

import org.junit.jupiter.api.Test;

/** A class file's fingerprint: every byte counts, whole words and the rest alike, and so does the length. */
class FingerprintTest {
    @Test
    void everyBitOfEveryByteChangesIt() {
        byte[] bytes = new byte[43];  // five words and three bytes
        for (int i = 0; i < bytes.length; ++i) bytes[i] = (byte) (i * 37 + 11);
        Set<Long> seen = new HashSet<>();
        seen.add(Fingerprint.of(bytes));
        for (int at = 0; at < bytes.length; ++at) {
            for (int bit = 0; bit < 8; ++bit) {
                byte[] changed = bytes.clone();
                changed[at] ^= (byte) (1 << bit);
                assertTrue(seen.add(Fingerprint.of(changed)), "byte " + at + ", bit " + bit);
            }
        }
    }

    @Test
    void zerosOfEveryLengthDiffer() {
        Set<Long> seen = new HashSet<>();
        for (int length = 0; length <= 24; ++length) {
            assertTrue(seen.add(Fingerprint.of(new byte[length])), "length " + length);
        }
    }

    @Test
    void theSameBytesGiveTheSameFingerprint() {
        byte[] bytes = new byte[100];
        Arrays.fill(bytes, (byte) 0xCA);
        assertEquals(Fingerprint.of(bytes), Fingerprint.of(bytes.clone()));
    }

    /**
     * The fingerprint is MurmurHash64A's (seed 0), which the reports of
     * earlier runs hold: against the algorithm as its author wrote it, a
     * little-endian word at a time, at every length over a few words, with
     * bytes of the high bit set too.
     */
    @Test
    void itIsMurmurHash64A() {
        byte[] bytes = new byte[67];
        new Random(7).nextBytes(bytes);
        for (int length = 0; length <= bytes.length; ++length) {
            byte[] message = Arrays.copyOf(bytes, length);
            assertEquals(murmurHash64A(message), Fingerprint.of(message), "length " + length);
        }
    }

    private static long murmurHash64A(byte[] data) {
        long m = 0xc6a4a7935bd1e995L, h = data.length * m;
        ByteBuffer words = ByteBuffer.wrap(data).order(ByteOrder.LITTLE_ENDIAN);
        while (words.remaining() >= 8) {
            long k = words.getLong() * m;
            k ^= k >>> 47;
            h = (h ^ k * m) * m;
        }
        if (words.hasRemaining()) {
            for (int i = data.length - 1; i >= words.position(); --i) h ^= (data[i] & 0xffL) << 8 * (i - words.position());
            h *= m;
        }
        h ^= h >>> 47;
        h *= m;
        return h ^ h >>> 47;
    }
}
