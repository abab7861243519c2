package org.tolvarin.wrapper.rewrite;

import java.util.ArrayList;
import java.util.List;
import java.util.Map;

import org.tolvarin.wrapper.classfile.ConstantPool;
import org.tolvarin.wrapper.rewrite.ClassLayout.Refused;

/**
 * A module's descriptor (module-info.class, JVMS 4.7.25 and the JDK's own
 * ModuleHashes) read and edited in place, with the writer's parts: its
 * constants keep their indices and the new ones follow them; the Module,
 * ModulePackages and ModuleHashes attributes get what the edit adds; every
 * other attribute (ModuleMainClass, ModuleTarget, ModuleResolution, ...),
 * and each of those three that the edit does not touch, is copied byte for
 * byte. It reads any JDK's descriptor: the tool may run on an older JDK than
 * the one it makes an image of.
 */
public final class ModuleFile {
    private static final String MODULE = "Module", PACKAGES = "ModulePackages", HASHES = "ModuleHashes";
    /** A requires entry: its module, flags and version; an exports or opens entry before its modules. */
    private static final int REQUIRES_SIZE = 6, EXPORTS_HEAD = 6;

    private ModuleFile() {}

    /**
     * The modules a module requires.
     *
     * @param moduleInfo its module-info.class
     * @return their names, in its order
     * @throws IllegalArgumentException when it is no module's descriptor, with the reason
     */
    public static List<String> requires(byte[] moduleInfo) {
        try {
            ClassLayout layout = ClassLayout.of(moduleInfo);
            ModuleTables module = new ModuleTables(layout, moduleAttribute(layout));
            List<String> required = new ArrayList<>();
            for (int at = module.requires + 2; at < module.exports; at += REQUIRES_SIZE) {
                required.add(layout.text(layout.indexIn(Bytes.u2(moduleInfo, at), ConstantPool.MODULE)));
            }
            return required;
        } catch (Refused | ArrayIndexOutOfBoundsException e) {
            throw refused(e);
        }
    }

    /**
     * The descriptor with a package added (in ModulePackages, which it gets
     * if it has none) and exported to some modules (none: not exported), and
     * with the digests its ModuleHashes records of some modules replaced:
     * each in the order and place it had, the others as they were.
     *
     * @param moduleInfo   its module-info.class
     * @param addedPackage the package to add (internal form), or null
     * @param exportedTo   the modules to export it to
     * @param algorithm    the digests' algorithm, which ModuleHashes then names
     * @param digests      the new digests, by module
     * @return the descriptor edited
     * @throws IllegalArgumentException when it is no module's descriptor, or one that cannot take the edit
     */
    public static byte[] edit(byte[] moduleInfo, String addedPackage, List<String> exportedTo, String algorithm,
                              Map<String, byte[]> digests) {
        try {
            return new Edit(ClassLayout.of(moduleInfo), addedPackage, exportedTo, algorithm, digests).write();
        } catch (Refused | ArrayIndexOutOfBoundsException e) {
            throw refused(e);
        }
    }

    private static IllegalArgumentException refused(RuntimeException e) {
        return new IllegalArgumentException(e instanceof Refused ? e.getMessage() : "it is truncated", e);
    }

    /** The offset of the class's Module attribute; refused when it has none. */
    private static int moduleAttribute(ClassLayout layout) {
        for (int at = layout.attributes + 2; at < layout.bytes.length; at += layout.attributeSize(at)) {
            if (layout.attributeIs(at, MODULE)) return at;
        }
        throw new Refused("it has no Module attribute: not a module's descriptor");
    }

    /** Where the tables of a Module attribute lie: each at its count. */
    private static final class ModuleTables {
        final int requires, exports, opens, end;

        ModuleTables(ClassLayout layout, int at) {
            byte[] b = layout.bytes;
            end = at + layout.attributeSize(at);
            requires = within(at + 6 + 6);  // past its name and length, and the module's name, flags and version
            exports = within(requires + 2 + REQUIRES_SIZE * Bytes.u2(b, requires));
            int next = exports + 2;
            for (int i = Bytes.u2(b, exports); i > 0; --i) next = within(next + EXPORTS_HEAD + 2 * Bytes.u2(b, next + 4));
            opens = within(next);
        }

        /** A table's end, refused past the attribute's: its counts say more than it holds. */
        private int within(int at) {
            if (at + 2 > end) throw new Refused("its Module attribute's tables pass its length");
            return at;
        }
    }

    /** One edit: the class attributes written again, the new constants beside. */
    private static final class Edit {
        private final ClassLayout layout;
        private final byte[] b;
        private final String addedPackage, algorithm;
        private final List<String> exportedTo;
        private final Map<String, byte[]> digests;
        private final NewConstants pool;

        Edit(ClassLayout layout, String addedPackage, List<String> exportedTo, String algorithm,
             Map<String, byte[]> digests) {
            this.layout = layout;
            this.b = layout.bytes;
            this.addedPackage = addedPackage;
            this.exportedTo = exportedTo;
            this.algorithm = algorithm;
            this.digests = digests;
            pool = new NewConstants(layout.constants.length);
        }

        byte[] write() {
            if (addedPackage != null) moduleAttribute(layout);  // a package only in a module
            Bytes attributes = new Bytes(b.length - layout.attributes + 64);
            int count = Bytes.u2(b, layout.attributes);
            boolean packages = false;
            for (int at = layout.attributes + 2; at < b.length; at += layout.attributeSize(at)) {
                if (addedPackage != null && !exportedTo.isEmpty() && layout.attributeIs(at, MODULE)) {
                    exported(attributes, at);
                } else if (addedPackage != null && layout.attributeIs(at, PACKAGES)) {
                    packages = true;
                    int length = Bytes.u4(b, at + 2);
                    attributes.u2(Bytes.u2(b, at)).u4(length + 2).u2(Bytes.u2(b, at + 6) + 1).bytes(b, at + 8, length - 2);
                    attributes.u2(pool.packageRef(addedPackage));
                } else if (layout.attributeIs(at, HASHES)) {
                    hashes(attributes, at);
                } else {
                    attributes.bytes(b, at, layout.attributeSize(at));
                }
            }
            if (addedPackage != null && !packages) {
                attributes.u2(pool.utf8(PACKAGES)).u4(4).u2(1).u2(pool.packageRef(addedPackage));
                ++count;
            }
            if (pool.count() > NewConstants.LIMIT) {
                throw new Refused("its constant pool would pass " + NewConstants.LIMIT + " entries");
            }
            Bytes out = new Bytes(b.length + pool.bytes().length() + 64);
            out.bytes(b, 0, 8).u2(pool.count()).bytes(b, 10, layout.poolEnd - 10).bytes(pool.bytes());
            out.bytes(b, layout.poolEnd, layout.attributes - layout.poolEnd).u2(count).bytes(attributes);
            return out.toArray();
        }

        /** The Module attribute with one more export, the added package's, last of its exports. */
        private void exported(Bytes out, int at) {
            ModuleTables module = new ModuleTables(layout, at);
            int added = EXPORTS_HEAD + 2 * exportedTo.size();
            out.u2(Bytes.u2(b, at)).u4(Bytes.u4(b, at + 2) + added).bytes(b, at + 6, module.exports - at - 6);
            out.u2(Bytes.u2(b, module.exports) + 1).bytes(b, module.exports + 2, module.opens - module.exports - 2);
            out.u2(pool.packageRef(addedPackage)).u2(0).u2(exportedTo.size());
            for (String to : exportedTo) out.u2(pool.module(to));
            out.bytes(b, module.opens, module.end - module.opens);
        }

        /** ModuleHashes with the new digests in the places of the old, in the algorithm they were made with. */
        private void hashes(Bytes out, int at) {
            int end = at + layout.attributeSize(at), start = out.length(), was = Bytes.u2(b, at + 6);
            out.u2(Bytes.u2(b, at)).u4(0).u2(layout.text(was).equals(algorithm) ? was : pool.utf8(algorithm));
            int count = Bytes.u2(b, at + 8), entry = at + 10;
            out.u2(count);
            for (int i = 0; i < count; ++i) {
                if (entry + 4 > end) throw new Refused("its ModuleHashes attribute's table passes its length");
                int module = Bytes.u2(b, entry), length = Bytes.u2(b, entry + 2);
                byte[] digest = digests.get(layout.text(layout.indexIn(module, ConstantPool.MODULE)));
                out.u2(module);
                if (digest == null) {
                    out.bytes(b, entry + 2, 2 + length);
                } else {
                    out.u2(digest.length).bytes(digest, 0, digest.length);
                }
                entry += 4 + length;
            }
            if (entry != end) throw new Refused("its ModuleHashes attribute's table does not end it");
            out.setU4(start + 2, out.length() - start - 6);
        }
    }
}
