package tolvarin.example;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.jar.JarEntry;
import java.util.jar.JarInputStream;
import java.util.jar.JarOutputStream;
import java.util.jar.Manifest;
import java.util.stream.Stream;

/**
 * Rewrites compiled classes offline so that every native method {@code m}
 * becomes the native {@code zorvek_lumtrax_m}, with the same descriptor and
 * flags, and a non-native {@code m} with that descriptor and those flags counts
 * the call (a {@code LongAdder} of its own, from {@link NativeCalls#counter})
 * and then calls the renamed native ({@link Rewriter}: ASM on Java 17 to 23,
 * the JDK's class-file API from Java 24 on). The rewritten classes run with the tolvarin agent loaded ({@code -agentpath:}), which
 * registers the prefix so that the renamed natives bind to the existing native
 * code. {@link NativeCalls} is written into the output beside them.
 *
 * <p>Usage: {@code NativeWrapper <input dir or jar> <output dir or jar>}.
 */
public final class NativeWrapper {
    static final String PREFIX = "zorvek_lumtrax_";
    // By name: loading the class here would install its shutdown hook in the tool.
    static final String HOOK = "tolvarin/example/NativeCalls";

    private NativeWrapper() {}

    public static void main(String[] args) {
        if (args.length != 2) {
            System.err.println("usage: NativeWrapper <input dir or jar> <output dir or jar>");
            System.exit(2);
        }
        Path input = Paths.get(args[0]);
        Path output = Paths.get(args[1]);
        try {
            int wrapped;
            if (Files.isDirectory(input)) {
                wrapped = rewriteDirectory(input, output);
            } else if (Files.isRegularFile(input)) {
                wrapped = rewriteJar(input, output);
            } else {
                System.err.println("NativeWrapper: no such directory or jar: " + input);
                System.exit(2);
                return;
            }
            System.out.println("NativeWrapper: wrapped " + wrapped + " native methods into " + output);
        } catch (TooNew e) {
            System.err.println("NativeWrapper: " + e.getMessage());
            System.exit(1);
        } catch (IOException | UncheckedIOException | IllegalArgumentException e) {
            System.err.println("NativeWrapper: " + input + ": " + e);
            System.exit(1);
        }
    }

    /** A class file newer than the running JDK's reader reads. */
    static final class TooNew extends Exception {
        private static final long serialVersionUID = 1L;

        TooNew(String file, int major, int minor) {
            super(file + ": class file version " + major + "." + minor + " (Java " + (major - 44)
                  + ") is newer than the tool reads on Java " + Runtime.version().feature()
                  + " (at most Java " + (Rewriter.newestMajor() - 44) + "); run it with JDK "
                  + Math.max(major - 44, CLASS_FILE_API) + " or later");
        }
    }

    /** From this release on the tool reads class files with the JDK's own API. */
    static final int CLASS_FILE_API = 24;

    /**
     * The class rewritten, or the same bytes; refuses a version the reader
     * does not read. `inputs` gives the bytes of the other input classes by
     * internal name.
     */
    private static byte[] rewriteClass(String file, byte[] bytes, int[] wrapped, Map<String, byte[]> inputs)
        throws TooNew {
        if (bytes.length >= 8 && (bytes[0] & 0xff) == 0xca && (bytes[1] & 0xff) == 0xfe
            && (bytes[2] & 0xff) == 0xba && (bytes[3] & 0xff) == 0xbe) {
            int minor = (bytes[4] & 0xff) << 8 | (bytes[5] & 0xff);
            int major = (bytes[6] & 0xff) << 8 | (bytes[7] & 0xff);
            if (major > Rewriter.newestMajor()) throw new TooNew(file, major, minor);
        }
        return Rewriter.rewrite(bytes, wrapped, inputs::get);
    }

    /**
     * Rewrites a class folder. Everything is read and rewritten first and
     * written only then, so that a refusal leaves nothing in the output.
     */
    private static int rewriteDirectory(Path input, Path output) throws IOException, TooNew {
        int[] wrapped = {0};
        List<Path> files = new ArrayList<>();
        try (Stream<Path> walk = Files.walk(input)) {
            walk.filter(Files::isRegularFile).sorted().forEach(files::add);
        }
        Map<Path, byte[]> read = new LinkedHashMap<>();
        Map<String, byte[]> classes = new HashMap<>();
        for (Path file : files) {
            String name = input.relativize(file).toString().replace(java.io.File.separatorChar, '/');
            read.put(file, Files.readAllBytes(file));
            if (name.endsWith(".class")) classes.put(name.substring(0, name.length() - 6), read.get(file));
        }
        Map<Path, byte[]> results = new LinkedHashMap<>();
        for (Map.Entry<Path, byte[]> file : read.entrySet()) {
            Path target = output.resolve(input.relativize(file.getKey()).toString());
            results.put(target, file.getKey().toString().endsWith(".class")
                                ? rewriteClass(file.getKey().toString(), file.getValue(), wrapped, classes)
                                : file.getValue());
        }
        results.put(output.resolve(HOOK + ".class"), hookClass());
        for (Map.Entry<Path, byte[]> result : results.entrySet()) {
            Files.createDirectories(result.getKey().getParent());
            Files.write(result.getKey(), result.getValue());
        }
        return wrapped[0];
    }

    /** Rewrites a jar, likewise in full before a byte of the output is written. */
    private static int rewriteJar(Path input, Path output) throws IOException, TooNew {
        int[] wrapped = {0};
        try (InputStream in = Files.newInputStream(input)) {
            byte[] magic = in.readNBytes(4);
            if (magic.length != 4 || magic[0] != 'P' || magic[1] != 'K' || magic[2] != 3 || magic[3] != 4) {
                throw new IOException("not a jar");
            }
        }
        Map<String, byte[]> entries = new LinkedHashMap<>();  // null for a folder
        Map<String, byte[]> classes = new HashMap<>();
        Manifest manifest;
        try (JarInputStream in = new JarInputStream(Files.newInputStream(input))) {
            manifest = in.getManifest();
            for (JarEntry entry; (entry = in.getNextJarEntry()) != null;) {
                String name = entry.getName();
                if (name.equals(HOOK + ".class")) continue;
                entries.put(name, entry.isDirectory() ? null : in.readAllBytes());
                if (name.endsWith(".class")) classes.put(name.substring(0, name.length() - 6), entries.get(name));
            }
        }
        ByteArrayOutputStream jar = new ByteArrayOutputStream();
        try (JarOutputStream out = manifest == null ? new JarOutputStream(jar) : new JarOutputStream(jar, manifest)) {
            for (Map.Entry<String, byte[]> entry : entries.entrySet()) {
                String name = entry.getKey();
                out.putNextEntry(new JarEntry(name));
                if (entry.getValue() != null) {
                    out.write(name.endsWith(".class")
                              ? rewriteClass(input + "!/" + name, entry.getValue(), wrapped, classes) : entry.getValue());
                }
                out.closeEntry();
            }
            out.putNextEntry(new JarEntry(HOOK + ".class"));
            out.write(hookClass());
            out.closeEntry();
        }
        if (output.toAbsolutePath().getParent() != null) {
            Files.createDirectories(output.toAbsolutePath().getParent());
        }
        try (OutputStream file = Files.newOutputStream(output)) {
            jar.writeTo(file);
        }
        return wrapped[0];
    }

    private static byte[] hookClass() throws IOException {
        try (InputStream in = NativeWrapper.class.getResourceAsStream("/" + HOOK + ".class")) {
            if (in == null) throw new IOException("the tool's own " + HOOK + ".class is missing");
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            in.transferTo(out);
            return out.toByteArray();
        }
    }
}
