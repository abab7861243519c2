package org.tolvarin.wrapper.jdk;

import java.nio.charset.StandardCharsets;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.ArrayList;
import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

import org.objectweb.asm.Attribute;
import org.objectweb.asm.ByteVector;
import org.objectweb.asm.ClassReader;
import org.objectweb.asm.ClassVisitor;
import org.objectweb.asm.ClassWriter;
import org.objectweb.asm.Label;
import org.objectweb.asm.ModuleVisitor;
import org.objectweb.asm.Opcodes;

/**
 * A module's descriptor (module-info.class), read with ASM, which reads any
 * JDK's: the tool may run on an older JDK than the one it makes an image of.
 */
final class ModuleInfo {
    /** The attribute in which java.base records the hashes of the JDK's modules. */
    private static final String HASHES = "ModuleHashes";

    /** The algorithm the tool digests modules with, jlink's own. */
    static final String HASH_ALGORITHM = "SHA-256";

    private ModuleInfo() {}

    /**
     * A digest of a module as jlink checks it: each entry of its jmod given
     * to {@link #digest} in the order of their names.
     *
     * @return a digest to give them to
     */
    static MessageDigest digester() {
        try {
            return MessageDigest.getInstance(HASH_ALGORITHM);
        } catch (NoSuchAlgorithmException e) {
            throw new IllegalStateException(HASH_ALGORITHM + " is every JDK's: " + e, e);
        }
    }

    /**
     * An entry of a jmod added to its module's digest: a class or resource,
     * its name in the module and then its bytes; the other sections, nothing.
     *
     * @param digest the module's digest
     * @param entry  the entry's name in the jmod
     * @param bytes  its bytes, as written
     */
    static void digest(MessageDigest digest, String entry, byte[] bytes) {
        if (!entry.startsWith(ModuleSource.CLASSES)) return;
        digest.update(entry.substring(ModuleSource.CLASSES.length()).getBytes(StandardCharsets.UTF_8));
        digest.update(bytes);
    }

    /**
     * The modules a module requires.
     *
     * @param moduleInfo its module-info.class
     * @return their names
     */
    static List<String> requires(byte[] moduleInfo) {
        List<String> required = new ArrayList<>();
        new ClassReader(moduleInfo).accept(new ClassVisitor(Opcodes.ASM9) {
            @Override
            public ModuleVisitor visitModule(String name, int access, String version) {
                return new ModuleVisitor(Opcodes.ASM9) {
                    @Override
                    public void visitRequire(String module, int flags, String moduleVersion) {
                        required.add(module);
                    }
                };
            }
        }, ClassReader.SKIP_CODE);
        return required;
    }

    /**
     * A module's descriptor with the hashes it records of other modules
     * (java.base's of the JDK's modules: the runtime tells the JDK's own by
     * them, jlink checks them) made again from their new jmods, as they were
     * for those not in the image; for java.base, with the hook's package,
     * exported to the modules whose classes call it (none: not exported).
     *
     * @param moduleInfo  its module-info.class
     * @param hookPackage the hook's package (internal form), or null
     * @param callers     the modules to export it to
     * @param digests     each module's new jmod's digest ({@link #digester}), by module
     * @return the descriptor to write
     */
    static byte[] rewrite(byte[] moduleInfo, String hookPackage, List<String> callers, Map<String, byte[]> digests) {
        ClassReader reader = new ClassReader(moduleInfo);
        ClassWriter writer = new ClassWriter(reader, 0);
        reader.accept(new ClassVisitor(Opcodes.ASM9, writer) {
            @Override
            public ModuleVisitor visitModule(String name, int access, String version) {
                ModuleVisitor module = super.visitModule(name, access, version);
                if (hookPackage == null) return module;
                return new ModuleVisitor(Opcodes.ASM9, module) {
                    @Override
                    public void visitEnd() {
                        super.visitPackage(hookPackage);
                        if (!callers.isEmpty()) super.visitExport(hookPackage, 0, callers.toArray(new String[0]));
                        super.visitEnd();
                    }
                };
            }

            @Override
            public void visitAttribute(Attribute attribute) {
                if (attribute instanceof Hashes) {
                    super.visitAttribute(((Hashes) attribute).madeAgain(digests));
                } else {
                    super.visitAttribute(attribute);
                }
            }
        }, new Attribute[] {new Hashes(null, Collections.emptyMap())}, 0);
        return writer.toByteArray();
    }

    /**
     * The ModuleHashes attribute (the JDK's own, not in the JVMS): the
     * digest's algorithm, then each module's name and digest of its jmod.
     */
    private static final class Hashes extends Attribute {
        private final String algorithm;
        private final Map<String, byte[]> digests;

        Hashes(String algorithm, Map<String, byte[]> digests) {
            super(HASHES);
            this.algorithm = algorithm;
            this.digests = digests;
        }

        @Override
        protected Attribute read(ClassReader reader, int offset, int length, char[] buffer, int codeOffset,
                                 Label[] labels) {
            String algorithm = reader.readUTF8(offset, buffer);
            Map<String, byte[]> digests = new LinkedHashMap<>();
            int at = offset + 4;
            for (int i = reader.readUnsignedShort(offset + 2); i > 0; --i) {
                String module = reader.readModule(at, buffer);
                byte[] digest = new byte[reader.readUnsignedShort(at + 2)];
                for (int b = 0; b < digest.length; ++b) digest[b] = (byte) reader.readByte(at + 4 + b);
                digests.put(module, digest);
                at += 4 + digest.length;
            }
            return new Hashes(algorithm, digests);
        }

        /**
         * The same modules' digests, of their new jmods, in the algorithm they
         * were made with; those not in the image as they were (jlink checks none).
         */
        Hashes madeAgain(Map<String, byte[]> made) {
            Map<String, byte[]> again = new LinkedHashMap<>(digests);
            for (String module : digests.keySet()) {
                if (made.containsKey(module)) again.put(module, made.get(module));
            }
            return new Hashes(HASH_ALGORITHM, again);
        }

        @Override
        protected ByteVector write(ClassWriter writer, byte[] code, int codeLength, int maxStack, int maxLocals) {
            ByteVector bytes = new ByteVector();
            bytes.putShort(writer.newUTF8(algorithm)).putShort(digests.size());
            for (Map.Entry<String, byte[]> digest : digests.entrySet()) {
                bytes.putShort(writer.newModule(digest.getKey())).putShort(digest.getValue().length);
                bytes.putByteArray(digest.getValue(), 0, digest.getValue().length);
            }
            return bytes;
        }
    }
}
