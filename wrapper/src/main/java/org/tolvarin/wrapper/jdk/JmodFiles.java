package org.tolvarin.wrapper.jdk;

import java.io.IOException;
import java.io.InputStream;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.Enumeration;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;

import org.tolvarin.wrapper.Refusal;
import org.tolvarin.wrapper.common.Messages;
import org.tolvarin.wrapper.common.Streams;

/** A JDK's jmods (JDK/jmods, or Debian's openjdk-NN-jmods there): each a zip after a 4-byte header. */
final class JmodFiles implements ModuleSource {
    private final Path folder;
    private final Map<String, ZipFile> jmods;

    private JmodFiles(Path folder, Map<String, ZipFile> jmods) {
        this.folder = folder;
        this.jmods = jmods;
    }

    static JmodFiles open(Path folder) throws Refusal {
        Map<String, ZipFile> jmods = new TreeMap<>();
        try (DirectoryStream<Path> files = Files.newDirectoryStream(folder, "*.jmod")) {
            for (Path file : files) {
                String name = file.getFileName().toString();
                jmods.put(name.substring(0, name.length() - ".jmod".length()), new ZipFile(file.toFile()));
            }
        } catch (IOException e) {
            for (ZipFile open : jmods.values()) closeQuietly(open);
            throw new Refusal(folder + ": " + Messages.message(e));
        }
        return new JmodFiles(folder, jmods);
    }

    @Override
    public String describe() {
        return "the jmods in " + folder;
    }

    @Override
    public List<String> modules() {
        return new ArrayList<>(jmods.keySet());
    }

    @Override
    public List<String> entries(String module) {
        List<String> names = new ArrayList<>();
        for (Enumeration<? extends ZipEntry> e = jmods.get(module).entries(); e.hasMoreElements();) {
            ZipEntry entry = e.nextElement();
            if (!entry.isDirectory()) names.add(entry.getName());
        }
        return Collections.unmodifiableList(names);
    }

    @Override
    public byte[] read(String module, String entry) throws IOException {
        ZipFile jmod = jmods.get(module);
        try (InputStream in = jmod.getInputStream(jmod.getEntry(entry))) {
            return Streams.readAll(in);
        }
    }

    @Override
    public void close() {
        for (ZipFile jmod : jmods.values()) closeQuietly(jmod);
    }

    private static void closeQuietly(ZipFile jmod) {
        try {
            jmod.close();
        } catch (IOException e) {
            // read only: nothing lost
        }
    }
}
