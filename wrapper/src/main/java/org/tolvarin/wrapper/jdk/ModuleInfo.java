package org.tolvarin.wrapper.jdk;

import java.util.ArrayList;
import java.util.List;

import org.objectweb.asm.Attribute;
import org.objectweb.asm.ClassReader;
import org.objectweb.asm.ClassVisitor;
import org.objectweb.asm.ClassWriter;
import org.objectweb.asm.ModuleVisitor;
import org.objectweb.asm.Opcodes;

/**
 * A module's descriptor (module-info.class), read with ASM, which reads any
 * JDK's: the tool may run on an older JDK than the one it makes an image of.
 */
final class ModuleInfo {
    /**
     * The attribute in which java.base records the hashes of the modules
     * tied to it; jlink checks them, and the tool changes those modules.
     */
    private static final String HASHES = "ModuleHashes";

    private ModuleInfo() {}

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
     * A module's descriptor without the hashes of other modules, and, for
     * java.base, with the hook's package, exported to the modules whose
     * classes call it (none: not exported).
     *
     * @param moduleInfo its module-info.class
     * @param hookPackage the hook's package (internal form), or null
     * @param callers     the modules to export it to
     * @return the descriptor to write
     */
    static byte[] rewrite(byte[] moduleInfo, String hookPackage, List<String> callers) {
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
                if (!attribute.type.equals(HASHES)) super.visitAttribute(attribute);
            }
        }, 0);
        return writer.toByteArray();
    }
}
