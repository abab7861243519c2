package org.tolvarin.wrapper.jdk;

import java.io.Closeable;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;

import org.tolvarin.wrapper.Refusal;

/**
 * A JDK's modules as jlink takes them: each module's entries by their place
 * in a jmod ({@code classes/...}, {@code lib/...}, {@code bin/...},
 * {@code conf/...}, {@code legal/...}, {@code include/...}, {@code man/...}).
 * From the JDK's jmods where it has them, else from its run-time image.
 */
interface ModuleSource extends Closeable {
    /** The section of a jmod that holds classes and resources. */
    String CLASSES = "classes/";
    /** A module's descriptor in that section. */
    String MODULE_INFO = CLASSES + "module-info.class";

    /**
     * Where the JDK's modules come from: its jmods folder, else its run-time image.
     *
     * @param jdk the JDK's home
     * @return its modules
     * @throws Refusal when it is not a JDK whose modules can be read
     */
    static ModuleSource of(Path jdk) throws Refusal {
        if (!Files.isRegularFile(jdk.resolve("bin/jlink"))) {
            throw new Refusal(jdk + ": not a JDK with jlink (no bin/jlink)");
        }
        Path jmods = jdk.resolve("jmods");
        if (Files.isRegularFile(jmods.resolve("java.base.jmod"))) return JmodFiles.open(jmods);
        return RuntimeImage.open(jdk);
    }

    /**
     * What the modules come from, for the notes.
     *
     * @return a few words
     */
    String describe();

    /**
     * The modules' names.
     *
     * @return every module, sorted
     */
    List<String> modules();

    /**
     * A module's entries.
     *
     * @param module the module's name
     * @return its entries' names in a jmod
     * @throws IOException when they cannot be read
     */
    List<String> entries(String module) throws IOException;

    /**
     * An entry's bytes.
     *
     * @param module the module's name
     * @param entry  the entry's name in a jmod
     * @return its bytes
     * @throws IOException when it cannot be read
     */
    byte[] read(String module, String entry) throws IOException;
}
