package org.tolvarin.wrapper.engine;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import java.util.zip.CRC32;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;
import java.util.zip.ZipInputStream;
import java.util.zip.ZipOutputStream;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.objectweb.asm.ClassWriter;
import org.objectweb.asm.Opcodes;
import org.tolvarin.wrapper.NativeWrapper;
import org.tolvarin.wrapper.WrapOptions;

/** Jars inside jars: which are opened, and what of the outer jar is kept, on jars made here. */
class LayoutsTest {
    @TempDir
    Path dir;

    @ParameterizedTest(name = "{0} -> {1}")
    @CsvSource({
        "BOOT-INF/lib/a.jar, true", "WEB-INF/lib/a.jar, true", "lib/a.jar, true", "app-1.0/lib/a.jar, true",
        "a.jar, false", "plugins/a.jar, false", "BOOT-INF/lib/more/a.jar, false", "WEB-INF/classes/lib/a.jar, false",
        "META-INF/lib/a.jar, false", "x/y/lib/a.jar, false", "BOOT-INF/a.jar, false",
    })
    void theJarsOfTheLibraryFoldersAreOpened(String entry, boolean opened) {
        assertEquals(opened, Layout.isOpened(entry));
    }

    /** A class of that name with one static native. */
    private static byte[] withNative(String name) {
        ClassWriter writer = new ClassWriter(0);
        writer.visit(Opcodes.V1_8, Opcodes.ACC_PUBLIC | Opcodes.ACC_SUPER, name, null, "java/lang/Object", null);
        writer.visitMethod(Opcodes.ACC_STATIC | Opcodes.ACC_NATIVE, "n", "(I)I", null, null).visitEnd();
        writer.visitEnd();
        return writer.toByteArray();
    }

    /** A jar of these entries, in order; a name in `stored` is stored, the others deflated. */
    private static byte[] jar(Map<String, byte[]> entries, String... stored) throws IOException {
        List<String> storedNames = new ArrayList<>();
        Collections.addAll(storedNames, stored);
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        try (ZipOutputStream zip = new ZipOutputStream(bytes)) {
            for (Map.Entry<String, byte[]> entry : entries.entrySet()) {
                ZipEntry made = new ZipEntry(entry.getKey());
                made.setTime(1_000_000_000_000L);
                if (storedNames.contains(entry.getKey())) {
                    CRC32 crc = new CRC32();
                    crc.update(entry.getValue());
                    made.setMethod(ZipEntry.STORED);
                    made.setSize(entry.getValue().length);
                    made.setCrc(crc.getValue());
                }
                zip.putNextEntry(made);
                zip.write(entry.getValue());
                zip.closeEntry();
            }
        }
        return bytes.toByteArray();
    }

    private static Map<String, byte[]> entries(Object... namesAndBytes) {
        Map<String, byte[]> entries = new LinkedHashMap<>();
        for (int i = 0; i < namesAndBytes.length; i += 2) entries.put((String) namesAndBytes[i], (byte[]) namesAndBytes[i + 1]);
        return entries;
    }

    /** Each entry: stored or deflated, its CRC, its name. */
    private static List<String> listing(Path jar) throws IOException {
        List<String> lines = new ArrayList<>();
        try (ZipFile zip = new ZipFile(jar.toFile())) {
            for (ZipEntry entry : Collections.list(zip.entries())) {
                lines.add((entry.getMethod() == ZipEntry.STORED ? "stored " : "deflated ")
                          + Long.toHexString(entry.getCrc()) + " " + entry.getName());
            }
        }
        return lines;
    }

    /** The names of a jar held in `bytes`. */
    private static List<String> names(byte[] bytes) throws IOException {
        List<String> names = new ArrayList<>();
        try (ZipInputStream zip = new ZipInputStream(new ByteArrayInputStream(bytes))) {
            for (ZipEntry entry; (entry = zip.getNextEntry()) != null;) names.add(entry.getName());
        }
        return names;
    }

    private static byte[] entry(Path jar, String name) throws IOException {
        try (ZipFile zip = new ZipFile(jar.toFile()); InputStream in = zip.getInputStream(zip.getEntry(name))) {
            ByteArrayOutputStream bytes = new ByteArrayOutputStream();
            byte[] buffer = new byte[8192];
            for (int count; (count = in.read(buffer)) >= 0;) bytes.write(buffer, 0, count);
            return bytes.toByteArray();
        }
    }

    @Test
    void jarsInsideAreWrappedInTheirPlacesAndEveryOtherEntryIsKeptAsItWas() throws Exception {
        byte[] deep = jar(entries("r/C.class", withNative("r/C")));
        byte[] inner = jar(entries("q/B.class", withNative("q/B"), "lib/deep.jar", deep), "lib/deep.jar");
        byte[] web = jar(entries("s/D.class", withNative("s/D")));
        byte[] plain = jar(entries("t/E.txt", "no natives".getBytes("UTF-8")));
        Path in = dir.resolve("in.jar"), out = dir.resolve("out").resolve("out.jar");
        Files.write(in, jar(entries(
            "META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: p.A\r\n\r\n".getBytes("UTF-8"),
            "META-INF/INDEX.LIST", "JarIndex-Version: 1.0\n\nin.jar\np\n".getBytes("UTF-8"),
            "data/", new byte[0],
            "data/table.bin", new byte[] {1, 2, 3, 4},
            "BOOT-INF/classes/p/A.class", withNative("p/A"),
            "BOOT-INF/lib/inner.jar", inner,
            "BOOT-INF/lib/plain.jar", plain,
            "WEB-INF/lib/web.jar", web),
            "META-INF/INDEX.LIST", "data/", "data/table.bin", "BOOT-INF/lib/inner.jar", "BOOT-INF/lib/plain.jar"));
        List<String> notes = new ArrayList<>();
        assertEquals(4, NativeWrapper.wrap(in, out, WrapOptions.defaults(), notes::add));
        assertEquals(List.of(), notes);

        List<String> before = listing(in), after = listing(out);
        List<String> changed = List.of("BOOT-INF/classes/p/A.class", "BOOT-INF/lib/inner.jar", "WEB-INF/lib/web.jar");
        for (int i = 0; i < before.size(); ++i) {
            String line = before.get(i), name = line.substring(line.lastIndexOf(' ') + 1);
            String kept = after.get(i);
            assertEquals(line.substring(0, line.indexOf(' ')), kept.substring(0, kept.indexOf(' ')), name);
            assertEquals(name, kept.substring(kept.lastIndexOf(' ') + 1));
            if (changed.contains(name)) {
                assertNotEquals(line, kept, name);
            } else {
                assertEquals(line, kept, name);
            }
        }
        // The runtime beside the classes wrapped: under BOOT-INF/classes/, and in each jar inside its own.
        for (String added : after.subList(before.size(), after.size())) {
            assertTrue(added.contains(" BOOT-INF/classes/p/zorvek_lumtrax_"), added);
        }
        List<String> innerNames = names(entry(out, "BOOT-INF/lib/inner.jar"));
        assertEquals(List.of("q/B.class", "lib/deep.jar"), innerNames.subList(0, 2));
        assertTrue(innerNames.contains("q/zorvek_lumtrax_NativeCalls.class"), innerNames.toString());
        Path innerFile = dir.resolve("inner.jar");
        Files.write(innerFile, entry(out, "BOOT-INF/lib/inner.jar"));
        try (ZipFile wrappedInner = new ZipFile(innerFile.toFile())) {
            assertEquals(ZipEntry.STORED, wrappedInner.getEntry("lib/deep.jar").getMethod());
        }
        assertTrue(names(entry(innerFile, "lib/deep.jar")).contains("r/zorvek_lumtrax_NativeCalls.class"));
        assertTrue(names(entry(out, "WEB-INF/lib/web.jar")).contains("s/zorvek_lumtrax_NativeCalls.class"));
        // Nothing else beside OUTPUT: the jars taken out on the way are gone.
        try (Stream<Path> left = Files.list(out.getParent())) {
            assertEquals(List.of(out), left.collect(Collectors.toList()));
        }
    }

    /** Rewriting a jar inside breaks the outer jar's signature as a rewritten class does: it goes, and the tool says so. */
    @Test
    void aSignedJarWhoseJarInsideIsWrappedLosesItsSignature() throws Exception {
        byte[] inner = jar(entries("q/B.class", withNative("q/B")));
        Path in = dir.resolve("signed.jar"), out = dir.resolve("out.jar");
        Files.write(in, jar(entries(
            "META-INF/MANIFEST.MF", ("Manifest-Version: 1.0\r\n\r\nName: lib/inner.jar\r\n"
                                     + "SHA-256-Digest: AAAA\r\n\r\n").getBytes("UTF-8"),
            "META-INF/SIGNER.SF", "Signature-Version: 1.0\r\n".getBytes("UTF-8"),
            "META-INF/SIGNER.RSA", new byte[] {1, 2, 3},
            "lib/inner.jar", inner)));
        List<String> notes = new ArrayList<>();
        assertEquals(1, NativeWrapper.wrap(in, out, WrapOptions.defaults(), notes::add));
        assertEquals(List.of(in + " was signed: its signature is removed, since the rewritten classes cannot keep it "
                             + "(sign the output again if it must be signed)"), notes);
        List<String> names = names(Files.readAllBytes(out));
        assertEquals(List.of("META-INF/MANIFEST.MF", "lib/inner.jar"), names);
        assertEquals("Manifest-Version: 1.0\r\n\r\n", new String(entry(out, "META-INF/MANIFEST.MF"), "UTF-8"));
    }
}
