package org.tolvarin.wrapper.agent;

import java.io.File;
import java.lang.instrument.Instrumentation;
import java.util.jar.JarFile;

/**
 * The tool's jar as a Java agent ({@code -javaagent:}). The jar must be on
 * the boot class path, where the hook of classes wrapped at load time must
 * be, since a class of the JDK sees no other: its manifest puts it there
 * when the VM starts, by its own name or by the plain one the usage text
 * gives it ({@code native-wrapper.jar}), so that this class and all the
 * others come from there. A jar of another name is put there now (the VM
 * warns, and shares fewer classes), and this class, loaded from the class
 * path, hands over to {@link WrappingTransformer}, which then comes from the
 * boot class path with every other class of the tool, so that they all
 * share one class loader. The manifest also lets the agent set the native
 * method prefix, which it does where the native agent is not loaded.
 */
public final class Agent {
    private Agent() {}

    /**
     * Starts the agent, before the program's {@code main}.
     *
     * @param options         the options after {@code =}, or null
     * @param instrumentation the VM's instrumentation
     * @throws Exception when the jar cannot be put on the boot class path
     */
    public static void premain(String options, Instrumentation instrumentation) throws Exception {
        if (Agent.class.getClassLoader() != null) {
            File jar = new File(Agent.class.getProtectionDomain().getCodeSource().getLocation().toURI());
            instrumentation.appendToBootstrapClassLoaderSearch(new JarFile(jar));
        }
        WrappingTransformer.start(options, instrumentation);
    }
}
