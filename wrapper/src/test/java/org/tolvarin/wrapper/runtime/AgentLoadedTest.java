package org.tolvarin.wrapper.runtime;

import static org.junit.jupiter.api.Assertions.assertEquals;

import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** The one rule for whether the native agent is loaded: on Linux, the files the process maps. */
class AgentLoadedTest {
    @ParameterizedTest(name = "{0} -> {1}")
    @CsvSource(delimiter = '|', value = {
        "7f1c2a000000-7f1c2a001000 r-xp 00001000 fe:01 123 /opt/agents/libtolvarin.so|true",
        "7f1c2a000000-7f1c2a001000 r-xp 00001000 fe:01 123 /opt/agents/libtolvarin.so (deleted)|true",
        "7f1c2a000000-7f1c2a001000 r--p 00000000 fe:01 123 /usr/lib/libtolvarin.so.1|true",
        "7f1c2a000000-7f1c2a001000 r--p 00000000 fe:01 123 /work/libtolvarin-x86_64.so|true",
        "7f1c2a000000-7f1c2a001000 r--p 00000000 fe:01 123 /work/libtolvarin/libother.so|false",
        "7f1c2a000000-7f1c2a001000 r--p 00000000 fe:01 123 /work/libtolvarin.jar|false",
        "7f1c2a000000-7f1c2a001000 r--p 00000000 fe:01 123 /work/tolvarin.so|false",
        "7f1c2a000000-7f1c2a001000 rw-p 00000000 00:00 0 [heap]|false",
    })
    void findsTheNativeAgentAmongTheMappedFiles(String line, boolean found) throws Exception {
        String maps = "55d0c0000000-55d0c0001000 r--p 00000000 fe:01 7 /usr/lib/jvm/java-17/bin/java\n" + line + "\n"
                      + "7f1c2b000000-7f1c2b001000 r--p 00000000 fe:01 9 /usr/lib/x86_64-linux-gnu/libc.so.6\n";
        assertEquals(found, NativeCalls.mapsTheAgent(maps.getBytes("ISO-8859-1")));
        assertEquals(found, NativeCalls.mapsTheAgent(line.getBytes("ISO-8859-1")), "as the last line, with no line end");
    }
}
