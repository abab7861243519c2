package org.tolvarin.wrapper.classfile;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.security.MessageDigest;
import java.util.Arrays;
import java.util.HexFormat;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** The tool's own SHA-1, on the standard's vectors. */
class Sha1Test {
    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "|da39a3ee5e6b4b0d3255bfef95601890afd80709",
        "abc|a9993e364706816aba3e25717850c26c9cd0d89d",
        "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq|84983e441c3bd26ebaae4aa1f95129e5e54670f1",
    })
    void sha1OfTheStandardsVectors(String text, String digest) throws Exception {
        byte[] message = (text == null ? "" : text).getBytes("US-ASCII");
        assertEquals(digest, HexFormat.of().formatHex(Sha1.digest(message)));
    }

    @Test
    void sha1OfAMillionAs() {
        byte[] million = new byte[1_000_000];
        Arrays.fill(million, (byte) 'a');
        assertEquals("34aa973cd4c4daa4f61eeb2bdbad27316534016f", HexFormat.of().formatHex(Sha1.digest(million)));
    }

    /** Every length over three blocks, so that the whole blocks and each padding (one block or two) are met. */
    @Test
    void sha1AsTheJdksAtEveryLengthAcrossTheBlocks() throws Exception {
        byte[] bytes = new byte[200];
        for (int i = 0; i < bytes.length; ++i) bytes[i] = (byte) (i * 31 + 7);
        for (int length = 0; length <= bytes.length; ++length) {
            byte[] message = Arrays.copyOf(bytes, length);
            assertEquals(HexFormat.of().formatHex(MessageDigest.getInstance("SHA-1").digest(message)),
                         HexFormat.of().formatHex(Sha1.digest(message)), "length " + length);
        }
    }
}
