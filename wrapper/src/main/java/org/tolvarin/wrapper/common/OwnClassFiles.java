package org.tolvarin.wrapper.common;

import java.io.IOException;
import java.io.InputStream;

import org.tolvarin.wrapper.Refusal;

/** The class files the tool carries for its outputs (the runtime's, the JDK image's hook), as they are in its jar. */
public final class OwnClassFiles {
    private OwnClassFiles() {}

    /**
     * One of them.
     *
     * @param internalName the class's internal name
     * @return its class file
     * @throws Refusal when the tool's jar lacks it or it cannot be read
     */
    public static byte[] read(String internalName) throws Refusal {
        try (InputStream in = OwnClassFiles.class.getResourceAsStream("/" + internalName + ".class")) {
            if (in == null) throw new Refusal("the tool's own " + internalName + ".class is missing");
            return Streams.readAll(in);
        } catch (IOException e) {
            throw new Refusal("the tool's own " + internalName + ".class: " + Messages.message(e));
        }
    }
}
