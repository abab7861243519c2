package org.tolvarin.wrapper.jdk;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.net.URI;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.security.MessageDigest;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

import org.junit.jupiter.api.Test;
import org.objectweb.asm.Attribute;
import org.objectweb.asm.ClassReader;
import org.objectweb.asm.ClassVisitor;
import org.objectweb.asm.Label;
import org.objectweb.asm.ModuleVisitor;
import org.objectweb.asm.Opcodes;

/** java.base's descriptor as the image needs it: the hook's package, its export, the hashes made again. */
class ModuleInfoTest {
    /** The running JDK's java.base descriptor, which records the hashes of its modules. */
    private static byte[] javaBase() throws Exception {
        return Files.readAllBytes(Paths.get(URI.create("jrt:/java.base/module-info.class")));
    }

    /** What a descriptor says: its packages, its exports (package -> modules) and its hashes (module -> digest). */
    private static final class Read extends ClassVisitor {
        final List<String> packages = new ArrayList<>();
        final Map<String, List<String>> exports = new LinkedHashMap<>();
        final Map<String, byte[]> hashes = new LinkedHashMap<>();

        Read(byte[] moduleInfo) {
            super(Opcodes.ASM9);
            new ClassReader(moduleInfo).accept(this, new Attribute[] {new Hashes(hashes)}, 0);
        }

        @Override
        public ModuleVisitor visitModule(String name, int access, String version) {
            return new ModuleVisitor(Opcodes.ASM9) {
                @Override
                public void visitPackage(String packaze) {
                    packages.add(packaze);
                }

                @Override
                public void visitExport(String packaze, int access, String... modules) {
                    exports.put(packaze, modules == null ? List.of() : List.of(modules));
                }
            };
        }
    }

    /** Reads ModuleHashes into a map. */
    private static final class Hashes extends Attribute {
        private final Map<String, byte[]> into;

        Hashes(Map<String, byte[]> into) {
            super("ModuleHashes");
            this.into = into;
        }

        @Override
        protected Attribute read(ClassReader reader, int offset, int length, char[] buffer, int codeOffset, Label[] labels) {
            int at = offset + 4;
            for (int i = reader.readUnsignedShort(offset + 2); i > 0; --i) {
                byte[] digest = new byte[reader.readUnsignedShort(at + 2)];
                for (int b = 0; b < digest.length; ++b) digest[b] = (byte) reader.readByte(at + 4 + b);
                into.put(reader.readModule(at, buffer), digest);
                at += 4 + digest.length;
            }
            return this;
        }
    }

    @Test
    void javaBaseGetsTheHooksPackageExportedToItsCallersAndTheirHashesAgain() throws Exception {
        Read before = new Read(javaBase());
        assertTrue(before.hashes.containsKey("java.desktop"), "the JDK's java.base records java.desktop's hash");
        // A jmod's entries in the order of their names, as the tool writes them.
        MessageDigest digest = ModuleInfo.digester();
        for (String name : new String[] {"classes/a/A.class", "classes/b/B.class", "lib/libawt.so"}) {
            ModuleInfo.digest(digest, name, name.getBytes(StandardCharsets.UTF_8));
        }
        Read after = new Read(ModuleInfo.rewrite(javaBase(), "org/tolvarin/boot", List.of("java.desktop"),
                                                 Map.of("java.desktop", digest.digest())));
        List<String> packages = new ArrayList<>(before.packages);
        packages.add("org/tolvarin/boot");
        assertEquals(packages, after.packages);
        assertEquals(List.of("java.desktop"), after.exports.get("org/tolvarin/boot"));
        assertEquals(before.exports.size() + 1, after.exports.size());
        // jlink's digest: each class or resource by name, its name then its bytes; other sections not at all.
        MessageDigest sha = MessageDigest.getInstance("SHA-256");
        for (String name : new String[] {"a/A.class", "b/B.class"}) {
            sha.update(name.getBytes(StandardCharsets.UTF_8));
            sha.update(("classes/" + name).getBytes(StandardCharsets.UTF_8));
        }
        assertArrayEquals(sha.digest(), after.hashes.get("java.desktop"));
        // The modules not in the image keep theirs: jlink checks only those it links.
        assertEquals(before.hashes.keySet(), after.hashes.keySet());
        assertArrayEquals(before.hashes.get("java.sql"), after.hashes.get("java.sql"));
    }

    @Test
    void anotherModuleKeepsItsDescriptorAndJavaBaseItsRequiresNone() throws Exception {
        byte[] sql = Files.readAllBytes(Paths.get(URI.create("jrt:/java.sql/module-info.class")));
        Read before = new Read(sql), after = new Read(ModuleInfo.rewrite(sql, null, List.of(), Map.of()));
        assertEquals(before.packages, after.packages);
        assertEquals(before.exports.keySet(), after.exports.keySet());
        assertEquals(List.of("java.base", "java.logging", "java.transaction.xa", "java.xml"),
                     ModuleInfo.requires(sql).stream().sorted().toList());
        assertEquals(List.of(), ModuleInfo.requires(javaBase()));
    }
}
