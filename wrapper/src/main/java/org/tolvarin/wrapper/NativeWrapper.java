package org.tolvarin.wrapper;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.PrintStream;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.attribute.FileTime;
import java.util.ArrayList;
import java.util.Enumeration;
import java.util.HashMap;
import java.util.Iterator;
import java.util.LinkedHashMap;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.function.Consumer;
import java.util.jar.Attributes;
import java.util.jar.Manifest;
import java.util.stream.Stream;
import java.util.zip.ZipEntry;
import java.util.zip.ZipException;
import java.util.zip.ZipFile;
import java.util.zip.ZipOutputStream;

/**
 * Rewrites compiled classes offline so that every native method {@code m}
 * becomes the native {@code zorvek_lumtrax_m}, with the same descriptor and
 * flags, and a non-native {@code m} with that descriptor and those flags
 * counts the call and calls the renamed native ({@link Rewriter}: ASM on Java
 * 17 to 23, the JDK's class-file API from Java 24 on). The rewritten classes
 * run with the tolvarin agent loaded ({@code -agentpath:}), which registers
 * the prefix so that the renamed natives bind to the existing native code.
 * The hook of the wrappers ({@link NativeCalls}) is written into the output,
 * in a package of the wrapped classes.
 *
 * <p>Whatever a user's data or the VM relies on is kept: each rewritten class
 * that declares no {@code serialVersionUID} gets the one that serialization
 * computed for the original; a signed jar loses its signature, which no
 * rewritten class can keep, and the tool says so; a jar with nothing to wrap
 * is copied byte for byte. Every refusal is one line naming the file, exit 1,
 * with nothing written.
 */
public final class NativeWrapper {
    static final String PREFIX = "zorvek_lumtrax_";
    /** The hook's name in the tool: by name, since loading it here would start its thread. */
    static final String HOOK_TEMPLATE = "org/tolvarin/wrapper/NativeCalls";
    /** Its simple name in the output. */
    static final String HOOK_NAME = PREFIX + "NativeCalls";
    /** The Flight Recorder event's class in the tool, and its simple name in an output made with --jfr. */
    static final String EVENT_TEMPLATE = "org/tolvarin/wrapper/NativeCallEvent";
    static final String EVENT_NAME = PREFIX + "NativeCall";
    static final String VERSIONS = "META-INF/versions/";
    /** The stems of the fields the tool adds to a wrapped class: its counters, and whether to record. */
    static final String COUNTER = PREFIX + "calls$";
    static final String RECORDING = PREFIX + "jfr$";

    static final String USAGE = String.join("\n",
        "usage: java -jar native-wrapper.jar [--jfr] [--exclude PATTERN]... INPUT OUTPUT",
        "Renames each native method m of the classes in INPUT to " + PREFIX + "m and puts a Java",
        "method m in its place that counts the calls and calls it; the counts are printed to",
        "standard error at exit. The classes run with the tolvarin agent loaded (-agentpath:).",
        "  INPUT              a jar, or a folder of classes",
        "  OUTPUT             a jar if the name ends in .jar, else a folder (its files of the",
        "                     same names are replaced)",
        "  --jfr              also record a Flight Recorder event tolvarin.NativeCall for each call",
        "                     that takes at least its threshold (20 ms unless the recording's",
        "                     settings say otherwise), with its duration and stack trace",
        "  --exclude PATTERN  copy these classes unchanged: a binary class name (com.example.Direct,",
        "                     with its nested classes), a package's classes (com.example.*), or a",
        "                     package and its subpackages (com.example.**); may be repeated",
        "  --help             print this and exit",
        "");

    private NativeWrapper() {}

    /** Why the tool will not wrap an input: one line, naming the file. */
    public static final class Refusal extends Exception {
        private static final long serialVersionUID = 1L;

        Refusal(String message) {
            super(message);
        }
    }

    /** A command line the tool does not take: what is wrong with it, in one line. */
    static final class UsageError extends Exception {
        private static final long serialVersionUID = 1L;

        UsageError(String message) {
            super(message);
        }
    }

    /** The command line, parsed: the help flag, or an INPUT and an OUTPUT with the options. */
    record Arguments(boolean help, Path input, Path output, List<String> excludes, boolean jfr) {}

    /** An input entry: a file's bytes (null for a folder) and its time. */
    private record Entry(byte[] bytes, long time) {}

    /**
     * The command line: {@code java -jar native-wrapper.jar [--jfr]
     * [--exclude PATTERN]... INPUT OUTPUT}; exits with 1 on a refusal and 2
     * on a usage error.
     *
     * @param args the command line's words
     */
    public static void main(String[] args) {
        int status = run(args, System.out, System.err);
        if (status != 0) System.exit(status);
    }

    /**
     * The command line run, with its messages on {@code out} and {@code err}:
     * 0 when it wrapped or printed the help, 1 for a refusal, 2 for a usage error.
     */
    static int run(String[] args, PrintStream out, PrintStream err) {
        Arguments arguments;
        try {
            arguments = parse(args);
        } catch (UsageError e) {
            err.println("NativeWrapper: " + e.getMessage());
            err.print(USAGE);
            return 2;
        }
        if (arguments.help()) {
            out.print(USAGE);
            return 0;
        }
        if (!Files.exists(arguments.input())) {
            err.println("NativeWrapper: no such directory or jar: " + arguments.input());
            return 2;
        }
        try {
            int wrapped = wrap(arguments.input(), arguments.output(), arguments.excludes(), arguments.jfr(),
                               note -> err.println("NativeWrapper: " + note));
            out.println("NativeWrapper: wrapped " + wrapped + " native methods into " + arguments.output());
            return 0;
        } catch (Refusal e) {
            err.println("NativeWrapper: " + e.getMessage());
            return 1;
        }
    }

    /** The command line's words parsed; a missing or unknown one is a usage error. */
    static Arguments parse(String[] args) throws UsageError {
        List<String> excludes = new ArrayList<>();
        List<String> paths = new ArrayList<>();
        boolean jfr = false;
        for (int i = 0; i < args.length; ++i) {
            if (args[i].equals("--jfr")) {
                jfr = true;
            } else if (args[i].equals("--help")) {
                return new Arguments(true, null, null, List.of(), false);
            } else if (args[i].equals("--exclude")) {
                if (i + 1 == args.length || args[i + 1].isEmpty()) throw new UsageError("--exclude needs a PATTERN");
                excludes.add(args[++i]);
            } else if (args[i].startsWith("-") && !args[i].equals("-")) {
                throw new UsageError("unknown option " + args[i]);
            } else {
                paths.add(args[i]);
            }
        }
        if (paths.size() != 2) {
            throw new UsageError(paths.size() < 2 ? "an INPUT and an OUTPUT are needed" : "too many arguments");
        }
        for (String pattern : excludes) {
            if (!isPattern(pattern)) throw new UsageError("--exclude " + pattern + ": not a class name, package.* or package.**");
        }
        return new Arguments(false, Paths.get(paths.get(0)), Paths.get(paths.get(1)), List.copyOf(excludes), jfr);
    }

    /** Whether an --exclude pattern is well formed: a binary class name, package.* or package.**. */
    static boolean isPattern(String pattern) {
        return pattern.matches("[\\p{javaJavaIdentifierPart}.$]+?(\\.\\*\\*?)?") && !pattern.startsWith(".");
    }

    /**
     * Wraps the native methods of the classes in {@code input} (a jar or a
     * folder of classes) into {@code output} (a jar if its name ends in
     * {@code .jar}, else a folder), as {@code java -jar} does, and returns how
     * many were wrapped. It never exits the VM: a refusal is thrown, one line
     * naming the file, with nothing written. Notes that do not stop it (a
     * signature removed, an exclude pattern that matches nothing) go to
     * {@code notes}, one line each.
     *
     * @param input    a jar, or a folder of classes
     * @param output   the jar or folder to write
     * @param excludes the classes to copy unchanged, as patterns: a binary
     *                 class name (with its nested classes), {@code package.*}
     *                 or {@code package.**}
     * @param jfr      whether the wrappers also record a Flight Recorder event
     * @param notes    where the notes go
     * @return the number of native methods wrapped
     * @throws Refusal when the input cannot be wrapped or the output not written
     */
    public static int wrap(Path input, Path output, List<String> excludes, boolean jfr, Consumer<String> notes)
        throws Refusal {
        for (String pattern : excludes) {
            if (!isPattern(pattern)) throw new Refusal("exclude " + pattern + ": not a class name, package.* or package.**");
        }
        if (!Files.exists(input)) throw new Refusal(input + ": no such directory or jar");
        return rewrite(input, output, excludes, jfr, notes);
    }

    private static int rewrite(Path input, Path output, List<String> excludes, boolean jfr, Consumer<String> notes)
        throws Refusal {
        boolean jarOutput = output.getFileName() != null && output.getFileName().toString().endsWith(".jar");
        if (jarOutput && Files.isDirectory(output)) {
            throw new Refusal(output + ": is a folder; an output named .jar is written as a jar file");
        }
        boolean folderInput = Files.isDirectory(input);
        Map<String, Entry> entries = folderInput ? readFolder(input) : readJar(input);
        String where = folderInput ? input + "/" : input + "!/";
        String label = input.toAbsolutePath().normalize().getFileName().toString();

        // Every class file read first; what to wrap, and where the hook goes.
        Map<String, ClassFiles.Info> classes = new LinkedHashMap<>();
        Map<String, byte[]> byInternalName = new HashMap<>();
        for (Map.Entry<String, Entry> entry : entries.entrySet()) {
            String name = entry.getKey();
            if (!name.endsWith(".class") || entry.getValue().bytes() == null) continue;
            try {
                ClassFiles.Info info = ClassFiles.read(entry.getValue().bytes());
                classes.put(name, info);
                byInternalName.putIfAbsent(info.name, entry.getValue().bytes());
            } catch (ClassFiles.Malformed e) {
                throw new Refusal(where + name + ": " + e.getMessage());
            }
        }
        Map<String, Boolean> matched = new LinkedHashMap<>();
        for (String pattern : excludes) matched.put(pattern, false);
        Set<String> toWrap = new LinkedHashSet<>();  // entry names, in the input's order
        for (Map.Entry<String, ClassFiles.Info> entry : classes.entrySet()) {
            ClassFiles.Info info = entry.getValue();
            String simple = info.name.substring(info.name.lastIndexOf('/') + 1);
            if (simple.equals(HOOK_NAME) || simple.equals(EVENT_NAME)) continue;
            boolean excluded = false;
            for (String pattern : excludes) {
                if (excludes(pattern, info.name)) {
                    matched.put(pattern, true);
                    excluded = true;
                }
            }
            if (!excluded && info.hasNatives()) toWrap.add(entry.getKey());
        }
        for (Map.Entry<String, Boolean> pattern : matched.entrySet()) {
            if (!pattern.getValue()) {
                notes.accept("--exclude " + pattern.getKey() + " matches no class in " + input);
            }
        }

        if (toWrap.isEmpty() && folderInput && !jarOutput && isSame(input, output)) return 0;

        int[] wrapped = {0};
        Map<String, Entry> results = new LinkedHashMap<>();
        if (!toWrap.isEmpty()) {
            String first = classes.get(base(toWrap)).name;
            String folder = first.contains("/") ? first.substring(0, first.lastIndexOf('/') + 1) : "";
            String hook = folder + HOOK_NAME;
            String event = jfr ? folder + EVENT_NAME : null;
            boolean signed = false;
            for (Map.Entry<String, Entry> entry : entries.entrySet()) {
                String name = entry.getKey();
                if (name.equals(hook + ".class") || name.equals(folder + EVENT_NAME + ".class")) continue;
                if (isSignature(name)) {
                    signed = true;
                    continue;
                }
                byte[] bytes = entry.getValue().bytes();
                if (toWrap.contains(name)) {
                    ClassFiles.Info info = classes.get(name);
                    Long uid = info.declaresSerialVersionUid() ? null : ClassFiles.defaultSerialVersionUid(info);
                    List<String> fields = info.fields.stream().map(ClassFiles.Member::name).toList();
                    Wrap wrap = new Wrap(hook, label, uid, event, ClassFiles.unusedStem(COUNTER, fields),
                                         ClassFiles.unusedStem(RECORDING, fields));
                    bytes = rewriteClass(where + name, bytes, info, wrap, wrapped, byInternalName);
                } else if (name.equalsIgnoreCase("META-INF/MANIFEST.MF") && bytes != null && !folderInput) {
                    byte[] unsigned = withoutDigests(bytes, where + name);
                    signed |= unsigned.length != bytes.length;
                    bytes = unsigned;
                }
                results.put(name, new Entry(bytes, entry.getValue().time()));
            }
            long time = entries.get(toWrap.iterator().next()).time();
            results.put(hook + ".class", new Entry(template(HOOK_TEMPLATE, hook), time));
            if (event != null) results.put(event + ".class", new Entry(template(EVENT_TEMPLATE, event), time));
            if (signed) {
                notes.accept(input + " was signed: its signature is removed, since the rewritten classes cannot "
                             + "keep it (sign the output again if it must be signed)");
            }
        } else {
            results.putAll(entries);  // nothing to wrap: the same entries, signature and all
        }

        try {
            if (toWrap.isEmpty() && jarOutput && !folderInput) {
                Path parent = output.toAbsolutePath().getParent();
                if (parent != null) Files.createDirectories(parent);
                Files.copy(input, output, java.nio.file.StandardCopyOption.REPLACE_EXISTING);
            } else if (jarOutput) {
                writeJar(output, results);
            } else {
                writeFolder(output, results);
            }
        } catch (IOException e) {
            throw new Refusal(output + ": " + message(e));
        }
        return wrapped[0];
    }

    /** Whether two paths name the same existing file or folder. */
    private static boolean isSame(Path one, Path other) {
        try {
            return Files.exists(other) && Files.isSameFile(one, other);
        } catch (IOException e) {
            return false;
        }
    }

    /** The entry of a class to take the hook's package from: a base one before a versioned one. */
    private static String base(Set<String> names) {
        return names.stream().filter(n -> !n.startsWith(VERSIONS)).findFirst().orElse(names.iterator().next());
    }

    /** Whether an --exclude pattern covers the class of internal name `name`. */
    static boolean excludes(String pattern, String name) {
        String binary = name.replace('/', '.');
        if (pattern.endsWith(".**")) {
            String p = pattern.substring(0, pattern.length() - 3);
            return binary.startsWith(p + ".");
        }
        if (pattern.endsWith(".*")) {
            String p = pattern.substring(0, pattern.length() - 2);
            return binary.startsWith(p + ".") && binary.indexOf('.', p.length() + 1) < 0;
        }
        return binary.equals(pattern) || binary.startsWith(pattern + "$");
    }

    /** A file of a jar's signature (JAR File Specification). */
    static boolean isSignature(String name) {
        String upper = name.toUpperCase(java.util.Locale.ROOT);
        if (!upper.startsWith("META-INF/") || upper.indexOf('/', 9) >= 0) return false;
        String file = upper.substring(9);
        return file.endsWith(".SF") || file.endsWith(".RSA") || file.endsWith(".DSA") || file.endsWith(".EC")
               || file.startsWith("SIG-");
    }

    /** The manifest without the entries' digests, which belong to the signature. */
    private static byte[] withoutDigests(byte[] bytes, String file) throws Refusal {
        try {
            Manifest manifest = new Manifest(new java.io.ByteArrayInputStream(bytes));
            boolean changed = false;
            for (Iterator<Map.Entry<String, Attributes>> i = manifest.getEntries().entrySet().iterator(); i.hasNext();) {
                Attributes attributes = i.next().getValue();
                changed |= attributes.keySet().removeIf(key -> key.toString().toUpperCase(java.util.Locale.ROOT)
                                                                  .endsWith("-DIGEST"));
                if (attributes.isEmpty()) i.remove();
            }
            if (!changed) return bytes;
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            manifest.write(out);
            return out.toByteArray();
        } catch (IOException e) {
            throw new Refusal(file + ": " + message(e));
        }
    }

    /** The class rewritten; refuses a version the reader does not read, or a class it cannot. */
    private static byte[] rewriteClass(String file, byte[] bytes, ClassFiles.Info info, Wrap wrap,
                                       int[] wrapped, Map<String, byte[]> inputs) throws Refusal {
        if (info.major > Rewriter.newestMajor()) {
            int major = info.major, minor = (bytes[4] & 0xff) << 8 | (bytes[5] & 0xff);
            throw new Refusal(file + ": class file version " + major + "." + minor + " (Java " + (major - 44)
                              + ") is newer than the tool reads on Java " + Runtime.version().feature()
                              + " (at most Java " + (Rewriter.newestMajor() - 44) + "); run it with JDK "
                              + Math.max(major - 44, CLASS_FILE_API) + " or later");
        }
        for (ClassFiles.Member method : info.methods) {
            if ((method.access() & 0x0100) == 0 || method.name().startsWith(PREFIX)) continue;
            ClassFiles.Member taken = new ClassFiles.Member(0, PREFIX + method.name(), method.descriptor());
            if (info.methods.stream().anyMatch(m -> m.name().equals(taken.name())
                                                    && m.descriptor().equals(taken.descriptor()))) {
                throw new Refusal(file + ": native " + method.name() + method.descriptor() + " cannot be renamed: the "
                                  + "class already declares " + taken.name() + taken.descriptor());
            }
        }
        try {
            return Rewriter.rewrite(bytes, wrap, wrapped, inputs::get);
        } catch (RuntimeException e) {
            throw new Refusal(file + ": cannot be rewritten: " + e);
        }
    }

    /** From this release on the tool reads class files with the JDK's own API. */
    static final int CLASS_FILE_API = 24;

    private static Map<String, Entry> readFolder(Path input) throws Refusal {
        Map<String, Entry> entries = new LinkedHashMap<>();
        try (Stream<Path> walk = Files.walk(input)) {
            for (Path file : (Iterable<Path>) walk.filter(Files::isRegularFile).sorted()::iterator) {
                String name = input.relativize(file).toString().replace(java.io.File.separatorChar, '/');
                entries.put(name, new Entry(Files.readAllBytes(file), Files.getLastModifiedTime(file).toMillis()));
            }
        } catch (IOException | java.io.UncheckedIOException e) {
            throw new Refusal(input + ": " + message(e));
        }
        return entries;
    }

    private static Map<String, Entry> readJar(Path input) throws Refusal {
        Map<String, Entry> entries = new LinkedHashMap<>();
        try (ZipFile zip = new ZipFile(input.toFile())) {
            for (Enumeration<? extends ZipEntry> all = zip.entries(); all.hasMoreElements();) {
                ZipEntry entry = all.nextElement();
                if (entry.isDirectory()) {
                    entries.put(entry.getName(), new Entry(null, entry.getTime()));
                    continue;
                }
                try (InputStream in = zip.getInputStream(entry)) {
                    entries.put(entry.getName(), new Entry(in.readAllBytes(), entry.getTime()));
                } catch (IOException e) {
                    throw new Refusal(input + "!/" + entry.getName() + ": " + message(e));
                }
            }
        } catch (ZipException e) {
            throw new Refusal(input + ": not a jar (" + e.getMessage() + ")");
        } catch (IOException e) {
            throw new Refusal(input + ": " + message(e));
        }
        return entries;
    }

    /** Written in full to memory first, so that a failure leaves no half jar. */
    private static void writeJar(Path output, Map<String, Entry> entries) throws IOException {
        ByteArrayOutputStream jar = new ByteArrayOutputStream();
        try (ZipOutputStream out = new ZipOutputStream(jar)) {
            for (Map.Entry<String, Entry> entry : entries.entrySet()) {
                ZipEntry zipEntry = new ZipEntry(entry.getKey());
                if (entry.getValue().time() >= 0) zipEntry.setTime(entry.getValue().time());
                out.putNextEntry(zipEntry);
                if (entry.getValue().bytes() != null) out.write(entry.getValue().bytes());
                out.closeEntry();
            }
        }
        Path parent = output.toAbsolutePath().getParent();
        if (parent != null) Files.createDirectories(parent);
        try (OutputStream file = Files.newOutputStream(output)) {
            jar.writeTo(file);
        }
    }

    private static void writeFolder(Path output, Map<String, Entry> entries) throws IOException {
        Files.createDirectories(output);
        for (Map.Entry<String, Entry> entry : entries.entrySet()) {
            Path target = output.resolve(entry.getKey()).normalize();
            if (!target.startsWith(output.normalize())) throw new IOException(entry.getKey() + " lies outside the folder");
            if (entry.getValue().bytes() == null) {
                Files.createDirectories(target);
                continue;
            }
            Files.createDirectories(target.getParent());
            Files.write(target, entry.getValue().bytes());
            if (entry.getValue().time() >= 0) Files.setLastModifiedTime(target, FileTime.fromMillis(entry.getValue().time()));
        }
    }

    /** A class file of the tool (the hook, the event), moved to `name` (an internal name). */
    private static byte[] template(String template, String name) throws Refusal {
        try (InputStream in = NativeWrapper.class.getResourceAsStream("/" + template + ".class")) {
            if (in == null) throw new Refusal("the tool's own " + template + ".class is missing");
            return ClassFiles.relocate(in.readAllBytes(), template, name);
        } catch (IOException e) {
            throw new Refusal("the tool's own " + template + ".class: " + message(e));
        }
    }

    private static String message(Exception e) {
        if (e instanceof NoSuchFileException) return "no such file " + e.getMessage();
        if (e instanceof FileSystemException f && f.getReason() != null) return f.getReason();
        return e.getMessage() != null ? e.getMessage() : e.toString();
    }
}
