package org.tolvarin.wrapper.classfile;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.InputStream;
import java.lang.reflect.Modifier;
import java.util.Arrays;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** What the tool as a Java agent reads of each class the VM loads: the quick scan for natives. */
class NativeScanTest {
    static byte[] jdkClass(String name) throws Exception {
        try (InputStream in = Object.class.getResourceAsStream("/" + name.replace('.', '/') + ".class")) {
            return in.readAllBytes();
        }
    }

    /** The quick scan agrees with the whole read, on classes of the JDK with and without natives. */
    @ParameterizedTest
    @ValueSource(strings = {"java.lang.Object", "java.lang.String", "java.util.ArrayList", "java.util.zip.Inflater",
                            "java.util.zip.Adler32", "java.lang.Thread", "java.util.HashMap", "java.io.RandomAccessFile",
                            "java.lang.invoke.MethodHandle", "java.util.concurrent.ConcurrentHashMap"})
    void theQuickScanFindsWhatTheReadFinds(String name) throws Exception {
        byte[] bytes = jdkClass(name);
        ClassInfo info = ClassInfo.read(bytes);
        boolean natives = info.methods().stream().anyMatch(m -> Modifier.isNative(m.access()));
        assertEquals(natives, NativeScan.declaresNatives(bytes));
    }

    @Test
    void aTruncatedOrForeignFileHasNoNativesToTheScan() throws Exception {
        byte[] bytes = jdkClass("java.util.zip.Inflater");
        assertTrue(NativeScan.declaresNatives(bytes));
        for (int length : new int[] {0, 4, 10, 100, bytes.length / 2}) {
            assertFalse(NativeScan.declaresNatives(Arrays.copyOf(bytes, length)), "truncated at " + length);
        }
        assertFalse(NativeScan.declaresNatives("not a class at all".getBytes("UTF-8")));
    }
}
