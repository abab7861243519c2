package org.tolvarin.wrapper.jdk;

import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.HashMap;
import java.util.Map;
import java.util.Objects;

import org.tolvarin.wrapper.Refusal;
import org.tolvarin.wrapper.common.Messages;
import org.tolvarin.wrapper.common.Streams;

/**
 * The check of the agent an image is to carry: a shared library of the
 * JDK's own system and processor, as the JDK's own libjava is, so that an
 * image that could never load it is not made. The format's header says it:
 * ELF (its class, byte order, machine and type), Mach-O (its CPU type), PE
 * (its machine, and that it is a DLL).
 */
final class AgentLibrary {
    /** ELF machines by number, as a refusal names them. */
    private static final Map<Integer, String> MACHINES = new HashMap<>();

    static {
        MACHINES.put(3, "x86");
        MACHINES.put(62, "x86-64");
        MACHINES.put(40, "ARM");
        MACHINES.put(183, "AArch64");
        MACHINES.put(21, "POWER (64-bit)");
        MACHINES.put(22, "IBM Z");
        MACHINES.put(243, "RISC-V");
    }

    private AgentLibrary() {}

    /** What a library's header says: its format and what it is for, or null where it is no library. */
    static final class Kind {
        private final String format;
        private final String target;

        Kind(String format, String target) {
            this.format = format;
            this.target = target;
        }

        public String format() {
            return format;
        }

        public String target() {
            return target;
        }

        @Override
        public boolean equals(Object o) {
            if (!(o instanceof Kind)) return false;
            Kind other = (Kind) o;
            return Objects.equals(format, other.format) && Objects.equals(target, other.target);
        }

        @Override
        public int hashCode() {
            return Objects.hash(format, target);
        }

        @Override
        public String toString() {
            return "Kind[format=" + format + ", target=" + target + "]";
        }
    }

    /**
     * Refuses `agent` unless it is a shared library for the same system and
     * processor as the JDK's own libjava.
     */
    static void check(Path agent, Path jdk) throws Refusal {
        Path own = ownLibrary(jdk);
        Kind want = kind(own), have = kind(agent);
        if (want == null) return;  // a JDK whose own library is not one of these: nothing to hold the agent to
        if (have == null) {
            throw new Refusal(agent + ": not a shared library (--agent names the tolvarin agent's library for "
                              + want.target() + ")");
        }
        if (!have.equals(want)) {
            throw new Refusal(agent + ": a library for " + have.target() + ", not for " + want.target() + " as "
                              + jdk.relativize(own) + " is");
        }
    }

    /** The JDK's own library: lib/libjava.so, lib/libjava.dylib or bin/java.dll. */
    private static Path ownLibrary(Path jdk) {
        for (String name : new String[] {"lib/libjava.so", "lib/libjava.dylib", "bin/java.dll"}) {
            if (Files.isRegularFile(jdk.resolve(name))) return jdk.resolve(name);
        }
        return jdk.resolve("lib/libjava.so");
    }

    /** A library's kind from its first bytes, or null. */
    static Kind kind(Path library) throws Refusal {
        byte[] head;
        try (InputStream in = Files.newInputStream(library)) {
            head = Streams.readAtMost(in, 1024);
        } catch (IOException e) {
            throw new Refusal(library + ": " + Messages.message(e));
        }
        if (head.length >= 20 && (head[0] & 0xff) == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') return elf(head);
        if (head.length >= 16 && (u32(head, 0, true) == 0xfeedfacfL || u32(head, 0, true) == 0xfeedfaceL)) return machO(head);
        if (head.length >= 0x40 && head[0] == 'M' && head[1] == 'Z') return pe(head);
        return null;
    }

    private static Kind elf(byte[] head) {
        boolean little = head[5] == 1, wide = head[4] == 2;
        int type = u16(head, 16, little), machine = u16(head, 18, little);
        if (type != 3) return null;  // ET_DYN: a shared object; an executable or object file is none
        String name = MACHINES.getOrDefault(machine, "machine " + machine);
        return new Kind("ELF", (wide ? "64" : "32") + "-bit " + name + (little ? "" : " (big-endian)") + " Linux");
    }

    private static Kind machO(byte[] head) {
        int type = (int) u32(head, 12, true);
        if (type != 6 && type != 8) return null;  // MH_DYLIB, MH_BUNDLE
        long cpu = u32(head, 4, true);
        return new Kind("Mach-O", "macOS on " + (cpu == 0x01000007L ? "x86-64" : cpu == 0x0100000cL ? "arm64" : "CPU " + cpu));
    }

    private static Kind pe(byte[] head) {
        int at = (int) u32(head, 0x3c, true);
        if (at < 0 || at + 24 > head.length || head[at] != 'P' || head[at + 1] != 'E') return null;
        int machine = u16(head, at + 4, true), flags = u16(head, at + 22, true);
        if ((flags & 0x2000) == 0) return null;  // IMAGE_FILE_DLL
        String name = machine == 0x8664 ? "x86-64" : machine == 0x14c ? "x86" : machine == 0xaa64 ? "arm64" : "machine " + machine;
        return new Kind("PE", "Windows on " + name);
    }

    private static int u16(byte[] bytes, int at, boolean little) {
        int a = bytes[at] & 0xff, b = bytes[at + 1] & 0xff;
        return little ? a | b << 8 : a << 8 | b;
    }

    private static long u32(byte[] bytes, int at, boolean little) {
        long value = 0;
        for (int i = 0; i < 4; ++i) value |= (long) (bytes[at + (little ? i : 3 - i)] & 0xff) << (8 * i);
        return value;
    }
}
