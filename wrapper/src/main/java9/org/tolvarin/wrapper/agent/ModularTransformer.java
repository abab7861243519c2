package org.tolvarin.wrapper.agent;

import java.lang.instrument.ClassFileTransformer;
import java.security.ProtectionDomain;

/**
 * The Java agent's transformer on Java 9 and later: the VM's call with the
 * class's module, handed to {@link WrappingTransformer} as the module's
 * name, which says whether the class is the JDK's and names its origin. A
 * class of its own, compiled for Java 9 and loaded only there, since the
 * tool is built for Java 8; not a multi-release part, since the agent runs
 * from the boot class path, which has no such parts.
 */
final class ModularTransformer implements ClassFileTransformer {
    static {
        WrappingTransformer.register(new WrappingTransformer.ModuleAware() {
            @Override
            public ClassFileTransformer around(WrappingTransformer transformer) {
                return new ModularTransformer(transformer);
            }
        });
    }

    private final WrappingTransformer transformer;

    private ModularTransformer(WrappingTransformer transformer) {
        this.transformer = transformer;
    }

    @Override
    public byte[] transform(Module module, ClassLoader loader, String name, Class<?> redefined,
                            ProtectionDomain domain, byte[] bytes) {
        String named = module != null && module.isNamed() ? module.getName() : null;
        return transformer.transform(named, loader, name, redefined, domain, bytes);
    }
}
