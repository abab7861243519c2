package org.tolvarin.wrapper.classfile;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.Arrays;
import java.util.HashSet;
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
}
