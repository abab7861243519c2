package org.tolvarin.wrapper.rewrite;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.module.ModuleDescriptor;
import java.lang.module.ModuleFinder;
import java.lang.module.ModuleReference;
import java.net.URI;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashSet;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeSet;
import java.util.function.Function;
import java.util.stream.Collectors;

import org.junit.jupiter.api.Test;
import org.objectweb.asm.Attribute;
import org.objectweb.asm.ByteVector;
import org.objectweb.asm.ClassWriter;
import org.objectweb.asm.ModuleVisitor;
import org.objectweb.asm.Opcodes;

/**
 * A module's descriptor edited in place: what the edit adds, where the JDK
 * reads it, and every other attribute byte for byte; the JDK's own
 * descriptors untouched by an empty edit; a descriptor it cannot read
 * refused with the reason.
 */
class ModuleFileTest {
    private static final String HOOK = "org/tolvarin/boot";
    private static final Set<String> EDITED = new HashSet<>(Arrays.asList("Module", "ModulePackages", "ModuleHashes"));

    private static byte[] system(String module) throws Exception {
        return Files.readAllBytes(Paths.get(URI.create("jrt:/" + module + "/module-info.class")));
    }

    private static ModuleDescriptor read(byte[] moduleInfo) {
        return ModuleDescriptor.read(ByteBuffer.wrap(moduleInfo));
    }

    @Test
    void everyModuleOfTheJdkIsLeftByteForByteAndRequiresWhatTheJdkReads() throws Exception {
        List<String> modules = ModuleFinder.ofSystem().findAll().stream().map(ModuleReference::descriptor)
                                           .map(ModuleDescriptor::name).sorted().collect(Collectors.toList());
        assertTrue(modules.size() > 50, modules.toString());
        for (String module : modules) {
            byte[] bytes = system(module);
            assertArrayEquals(bytes, ModuleFile.edit(bytes, null, List.of(), "SHA-256", Map.of()), module);
            Set<String> required = read(bytes).requires().stream().map(ModuleDescriptor.Requires::name)
                                              .collect(Collectors.toCollection(TreeSet::new));
            assertEquals(required, new TreeSet<>(ModuleFile.requires(bytes)), module);
        }
    }

    /**
     * A descriptor with every attribute the JDK's have (Module, ModulePackages,
     * ModuleMainClass, ModuleHashes, ModuleTarget, ModuleResolution, SourceFile),
     * written by ASM, with exports, opens, uses and provides after the exports.
     */
    private static byte[] everyAttribute() {
        ClassWriter writer = new ClassWriter(0);
        writer.visit(Opcodes.V17, Opcodes.ACC_MODULE, "module-info", null, null, null);
        writer.visitSource("module-info.java", null);
        ModuleVisitor module = writer.visitModule("a.b", 0, "1.2");
        module.visitRequire("java.base", Opcodes.ACC_MANDATED, "17");
        module.visitRequire("java.sql", Opcodes.ACC_TRANSITIVE, null);
        module.visitMainClass("a/b/Main");
        module.visitPackage("a/b");
        module.visitPackage("a/b/c");
        module.visitExport("a/b", 0);
        module.visitExport("a/b/c", 0, "java.desktop");
        module.visitOpen("a/b/c", 0, "java.naming");
        module.visitUse("java/lang/Runnable");
        module.visitProvide("java/lang/Runnable", "a/b/Main");
        module.visitEnd();
        writer.visitAttribute(new Raw("ModuleTarget", w -> new ByteVector().putShort(w.newUTF8("linux-amd64"))));
        writer.visitAttribute(new Raw("ModuleResolution", w -> new ByteVector().putShort(9)));
        writer.visitAttribute(new Raw("ModuleHashes", w -> {
            ByteVector hashes = new ByteVector().putShort(w.newUTF8("SHA-256")).putShort(2);
            for (String hashed : new String[] {"java.desktop", "java.naming"}) {
                byte[] digest = new byte[32];
                Arrays.fill(digest, (byte) hashed.length());
                hashes.putShort(w.newModule(hashed)).putShort(digest.length).putByteArray(digest, 0, digest.length);
            }
            return hashes;
        }));
        writer.visitEnd();
        return writer.toByteArray();
    }

    /** An attribute of the JDK's, whose body ASM writes as given. */
    private static final class Raw extends Attribute {
        private final Function<ClassWriter, ByteVector> body;

        Raw(String type, Function<ClassWriter, ByteVector> body) {
            super(type);
            this.body = body;
        }

        @Override
        protected ByteVector write(ClassWriter writer, byte[] code, int codeLength, int maxStack, int maxLocals) {
            return body.apply(writer);
        }
    }

    /** The class attributes of a descriptor, by name, each its bytes whole (name, length and body), in order. */
    private static Map<String, byte[]> attributes(byte[] moduleInfo) {
        ClassLayout layout = ClassLayout.of(moduleInfo);
        Map<String, byte[]> attributes = new LinkedHashMap<>();
        for (int at = layout.attributes + 2; at < moduleInfo.length; at += layout.attributeSize(at)) {
            attributes.put(layout.text(Bytes.u2(moduleInfo, at)),
                           Arrays.copyOfRange(moduleInfo, at, at + layout.attributeSize(at)));
        }
        return attributes;
    }

    /** ModuleHashes read: its algorithm under "", then each module's digest. */
    private static Map<String, byte[]> hashes(byte[] moduleInfo) {
        ClassLayout layout = ClassLayout.of(moduleInfo);
        Map<String, byte[]> hashes = new LinkedHashMap<>();
        for (int at = layout.attributes + 2; at < moduleInfo.length; at += layout.attributeSize(at)) {
            if (!layout.attributeIs(at, "ModuleHashes")) continue;
            hashes.put("", layout.text(Bytes.u2(moduleInfo, at + 6)).getBytes(StandardCharsets.UTF_8));
            int entry = at + 10;
            for (int i = Bytes.u2(moduleInfo, at + 8); i > 0; --i) {
                int length = Bytes.u2(moduleInfo, entry + 2);
                hashes.put(layout.text(layout.indexIn(Bytes.u2(moduleInfo, entry), 19)),
                           Arrays.copyOfRange(moduleInfo, entry + 4, entry + 4 + length));
                entry += 4 + length;
            }
        }
        return hashes;
    }

    @Test
    void anEditAddsThePackageItsExportAndTheDigestsAndLeavesAllElseAsItWas() throws Exception {
        // javac writes no ModulePackages: the edit gives it one.
        byte[] compiled = Compiled.of("module-info", "module m { requires java.sql; }", List.of("--release", "17"))
                                  .get("module-info");
        Map<String, byte[]> fixtures = new LinkedHashMap<>();
        fixtures.put("java.base", system("java.base"));
        fixtures.put("every attribute", everyAttribute());
        fixtures.put("javac's", compiled);
        byte[] digest = new byte[32];
        Arrays.fill(digest, (byte) 0x5A);
        for (Map.Entry<String, byte[]> fixture : fixtures.entrySet()) {
            String name = fixture.getKey();
            byte[] before = fixture.getValue();
            byte[] after = ModuleFile.edit(before, HOOK, List.of("java.desktop", "java.naming"), "SHA-256",
                                           Map.of("java.desktop", digest));
            // Every attribute the edit does not touch, byte for byte and in its place.
            Map<String, byte[]> was = attributes(before), is = attributes(after);
            List<String> order = new ArrayList<>(was.keySet());
            if (!was.containsKey("ModulePackages")) order.add("ModulePackages");
            assertEquals(order, new ArrayList<>(is.keySet()), name);
            for (String attribute : was.keySet()) {
                if (!EDITED.contains(attribute)) assertArrayEquals(was.get(attribute), is.get(attribute), name + " " + attribute);
            }
            // What the JDK reads of it: the package and its export added, the rest as it was.
            ModuleDescriptor old = read(before), edited = read(after);
            Set<String> packages = new TreeSet<>(old.packages());
            packages.add("org.tolvarin.boot");
            assertEquals(packages, new TreeSet<>(edited.packages()), name);
            Set<ModuleDescriptor.Exports> exports = new HashSet<>(old.exports());
            assertFalse(exports.stream().anyMatch(e -> e.source().equals("org.tolvarin.boot")), name);
            edited.exports().stream().filter(e -> e.source().equals("org.tolvarin.boot")).forEach(e -> {
                assertEquals(Set.of("java.desktop", "java.naming"), e.targets(), name);
                assertTrue(e.modifiers().isEmpty(), name);
                exports.add(e);
            });
            assertEquals(exports, edited.exports(), name);
            assertEquals(old.requires(), edited.requires(), name);
            assertEquals(old.opens(), edited.opens(), name);
            assertEquals(old.uses(), edited.uses(), name);
            assertEquals(old.provides(), edited.provides(), name);
            assertEquals(old.mainClass(), edited.mainClass(), name);
            assertEquals(old.rawVersion(), edited.rawVersion(), name);
            // The digest given replaced in its place, the others as they were.
            Map<String, byte[]> oldHashes = hashes(before), newHashes = hashes(after);
            assertEquals(oldHashes.keySet(), newHashes.keySet(), name);
            for (String hashed : oldHashes.keySet()) {
                assertArrayEquals(hashed.equals("java.desktop") ? digest : oldHashes.get(hashed), newHashes.get(hashed),
                                  name + " " + hashed);
            }
        }
        assertTrue(hashes(fixtures.get("java.base")).containsKey("java.desktop"), "java.base records java.desktop's hash");
    }

    @Test
    void aPackageNotExportedIsAddedToThePackagesAlone() throws Exception {
        byte[] before = system("java.sql"), after = ModuleFile.edit(before, HOOK, List.of(), "SHA-256", Map.of());
        assertTrue(read(after).packages().contains("org.tolvarin.boot"));
        assertEquals(read(before).exports(), read(after).exports());
        assertArrayEquals(attributes(before).get("Module"), attributes(after).get("Module"));
    }

    @Test
    void aDescriptorItCannotReadIsRefusedWithTheReason() throws Exception {
        byte[] base = system("java.base"), sql = system("java.sql");
        ClassLayout layout = ClassLayout.of(sql);
        int module = layout.attributes + 2;
        while (!layout.attributeIs(module, "Module")) module += layout.attributeSize(module);
        byte[] tooManyRequires = sql.clone();
        tooManyRequires[module + 6 + 6] = (byte) 0x7F;  // its requires count's high byte
        byte[] plainClass = Compiled.of("A", "class A {}", List.of()).get("A");
        Object[][] cases = {
            {"truncated", Arrays.copyOf(base, 100), "truncated"},
            {"an attribute past the end", Arrays.copyOf(sql, sql.length - 1), "passes the end of the file"},
            {"more requires than it holds", tooManyRequires, "its Module attribute's tables pass its length"},
            {"a class, no module", plainClass, "no Module attribute"},
        };
        for (Object[] c : cases) {
            byte[] bytes = (byte[]) c[1];
            IllegalArgumentException requires = assertThrows(IllegalArgumentException.class,
                                                             () -> ModuleFile.requires(bytes), (String) c[0]);
            assertTrue(requires.getMessage().contains((String) c[2]), c[0] + ": " + requires.getMessage());
            IllegalArgumentException edit = assertThrows(IllegalArgumentException.class,
                () -> ModuleFile.edit(bytes, HOOK, List.of("java.desktop"), "SHA-256", Map.of()), (String) c[0]);
            assertTrue(edit.getMessage().contains((String) c[2]), c[0] + ": " + edit.getMessage());
        }
    }
}
