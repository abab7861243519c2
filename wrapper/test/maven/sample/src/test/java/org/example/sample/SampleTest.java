package org.example.sample;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;

import java.nio.charset.StandardCharsets;

import org.junit.BeforeClass;
import org.junit.Test;

import com.github.luben.zstd.Zstd;

/** The project's own test of its native and of zstd-jni's. */
public class SampleTest {
    @BeforeClass
    public static void load() {
        System.loadLibrary("sample");
    }

    @Test
    public void addsInNativeCode() {
        assertEquals(42, Sample.add(20, 22));
    }

    @Test
    public void compressesAndDecompresses() {
        byte[] in = "hello hello hello hello hello tolvarin".getBytes(StandardCharsets.UTF_8);
        assertArrayEquals(in, Zstd.decompress(Zstd.compress(in), in.length));
    }
}
