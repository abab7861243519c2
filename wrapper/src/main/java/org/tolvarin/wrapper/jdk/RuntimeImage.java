package org.tolvarin.wrapper.jdk;

import java.io.IOException;
import java.net.URI;
import java.nio.charset.StandardCharsets;
import java.nio.file.DirectoryStream;
import java.nio.file.FileSystem;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.stream.Stream;

import org.tolvarin.wrapper.Refusal;
import org.tolvarin.wrapper.common.Messages;

/**
 * The modules of a JDK without jmods, made from its run-time image, as
 * jlink itself links from one (JDK 24 and later): the classes and resources
 * from the image's {@code lib/modules} (read through the JDK's own jrt file
 * system), every other file from the lists of each module's files that such
 * an image keeps for jlink. The classes jlink generates as it links are left
 * out: it makes them again.
 */
final class RuntimeImage implements ModuleSource {
    /** Where a linkable image lists each module's files: one a line, type|link|hash or target|path. */
    private static final String FILE_LISTS = "/modules/jdk.jlink/jdk/tools/jlink/internal/runtimelink/";
    /** The classes jlink generates into java.base as it links. */
    private static final List<String> GENERATED = Collections.unmodifiableList(Arrays.asList("java/lang/invoke/BoundMethodHandle$Species_",
                                                          "jdk/internal/module/SystemModules$"));

    private final Path jdk;
    private final FileSystem jrt;
    private final Map<String, Map<String, Path>> files = new TreeMap<>();

    private RuntimeImage(Path jdk, FileSystem jrt) {
        this.jdk = jdk;
        this.jrt = jrt;
    }

    static RuntimeImage open(Path jdk) throws Refusal {
        FileSystem jrt;
        try {
            jrt = FileSystems.newFileSystem(URI.create("jrt:/"), Collections.singletonMap("java.home", jdk.toString()));
        } catch (IOException | RuntimeException e) {
            throw new Refusal(jdk + ": its run-time image cannot be read: " + Messages.printable(e.toString()));
        }
        RuntimeImage image = new RuntimeImage(jdk, jrt);
        try {
            image.readLists();
        } catch (IOException e) {
            image.close();
            throw new Refusal(jdk + ": its run-time image cannot be read: " + Messages.message(e));
        }
        if (image.files.isEmpty()) {
            image.close();
            throw new Refusal(jdk + ": has no jmods, and its run-time image keeps no lists of its modules' files to link"
                              + " from (a JDK 24 or later with jlink, or the JDK's jmods, are needed)");
        }
        return image;
    }

    /** Each module's files outside lib/modules, by their place in a jmod. */
    private void readLists() throws IOException {
        Path lists = jrt.getPath(FILE_LISTS);
        if (!Files.isDirectory(lists)) return;
        try (DirectoryStream<Path> each = Files.newDirectoryStream(lists, "fs_*_files")) {
            for (Path list : each) {
                String name = list.getFileName().toString();
                Map<String, Path> entries = new TreeMap<>();
                for (String line : new String(Files.readAllBytes(list), StandardCharsets.UTF_8).split("\n")) {
                    String[] fields = line.split("\\|", 4);
                    if (fields.length < 4) continue;
                    String entry = jmodEntry(fields[3]);
                    // A link's third field is the file it points to, in the image.
                    if (entry != null) entries.put(entry, jdk.resolve(fields[1].equals("1") ? fields[2] : fields[3]));
                }
                files.put(name.substring("fs_".length(), name.length() - "_files".length()), entries);
            }
        }
    }

    /** Where a file of the image goes in a jmod: its folder's section, a legal notice without its module's folder. */
    private static String jmodEntry(String path) {
        if (path.startsWith("legal/")) {
            int slash = path.indexOf('/', "legal/".length());
            return slash < 0 ? null : "legal/" + path.substring(slash + 1);
        }
        for (String section : Arrays.asList("bin/", "conf/", "include/", "lib/", "man/")) {
            if (path.startsWith(section)) return path;
        }
        return null;
    }

    @Override
    public String describe() {
        return "the run-time image of " + jdk;
    }

    @Override
    public List<String> modules() {
        return new ArrayList<>(files.keySet());
    }

    @Override
    public List<String> entries(String module) throws IOException {
        List<String> names = new ArrayList<>();
        Path root = jrt.getPath("/modules", module);
        try (Stream<Path> walk = Files.walk(root)) {
            walk.filter(Files::isRegularFile).forEach(file -> {
                String name = root.relativize(file).toString();
                if (!isGenerated(name)) names.add(CLASSES + name);
            });
        }
        Collections.sort(names);
        names.addAll(files.get(module).keySet());
        return Collections.unmodifiableList(names);
    }

    private static boolean isGenerated(String name) {
        for (String prefix : GENERATED) {
            if (name.startsWith(prefix)) return true;
        }
        return false;
    }

    @Override
    public byte[] read(String module, String entry) throws IOException {
        if (entry.startsWith(CLASSES)) {
            return Files.readAllBytes(jrt.getPath("/modules", module, entry.substring(CLASSES.length())));
        }
        return Files.readAllBytes(files.get(module).get(entry));
    }

    @Override
    public void close() {
        try {
            jrt.close();
        } catch (IOException | UnsupportedOperationException e) {
            // read only: nothing lost
        }
    }
}
