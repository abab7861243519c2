package org.tolvarin.wrapper.jdk;

import java.nio.charset.StandardCharsets;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.List;
import java.util.Map;

import org.tolvarin.wrapper.rewrite.ModuleFile;

/**
 * A module's descriptor (module-info.class) as a JDK image needs it: what
 * it requires, and java.base's edit; read and written in place by
 * {@link ModuleFile}, which reads any JDK's (the tool may run on an older
 * JDK than the one it makes an image of).
 */
final class ModuleInfo {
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
     * @throws IllegalArgumentException when it is no module's descriptor, with the reason
     */
    static List<String> requires(byte[] moduleInfo) {
        return ModuleFile.requires(moduleInfo);
    }

    /**
     * A module's descriptor with the hashes it records of other modules
     * (java.base's of the JDK's modules: the runtime tells the JDK's own by
     * them, jlink checks them) made again from their new jmods, as they were
     * for those not in the image; for java.base, with the hook's package,
     * exported to the modules whose classes call it (none: not exported).
     * All else of it stays byte for byte.
     *
     * @param moduleInfo  its module-info.class
     * @param hookPackage the hook's package (internal form), or null
     * @param callers     the modules to export it to
     * @param digests     each module's new jmod's digest ({@link #digester}), by module
     * @return the descriptor to write
     * @throws IllegalArgumentException when it is no module's descriptor, with the reason
     */
    static byte[] rewrite(byte[] moduleInfo, String hookPackage, List<String> callers, Map<String, byte[]> digests) {
        return ModuleFile.edit(moduleInfo, hookPackage, callers, HASH_ALGORITHM, digests);
    }
}
