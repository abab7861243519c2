package org.example.sample;

import java.nio.charset.StandardCharsets;

import com.github.luben.zstd.Zstd;

/** A native of its own (libsample) and zstd-jni's. */
public final class Sample {
    private Sample() {}

    static native int add(int a, int b);

    public static void main(String[] args) {
        System.loadLibrary("sample");
        System.out.println("add: " + add(20, 22));
        byte[] in = "hello hello hello hello hello tolvarin".getBytes(StandardCharsets.UTF_8);
        byte[] packed = Zstd.compress(in);
        byte[] out = Zstd.decompress(packed, in.length);
        System.out.println("zstd: " + in.length + " -> " + packed.length + " -> " + new String(out, StandardCharsets.UTF_8));
    }
}
