package org.tolvarin.wrapper;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.PrintStream;
import java.nio.file.AccessDeniedException;
import java.nio.file.DirectoryNotEmptyException;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.FileSystemException;
import java.nio.file.FileSystemLoopException;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.NotDirectoryException;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.Iterator;
import java.util.LinkedHashMap;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.function.Consumer;
import java.util.jar.Attributes;
import java.util.jar.Manifest;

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
        try {
            return rewrite(input, output, excludes, jfr, notes);
        } catch (OutOfMemoryError e) {
            throw new Refusal(input + ": out of memory with at most " + (Runtime.getRuntime().maxMemory() >> 20)
                              + " MiB of heap (java -Xmx)");
        } catch (RuntimeException e) {
            throw new Refusal(input + ": " + printable(e.toString()));
        }
    }

    private static int rewrite(Path input, Path output, List<String> excludes, boolean jfr, Consumer<String> notes)
        throws Refusal {
        boolean jarOutput = output.getFileName() != null && output.getFileName().toString().endsWith(".jar");
        try (Input in = Input.open(input)) {
            String label = input.toAbsolutePath().normalize().getFileName().toString();

            // Every class file read first, one at a time: what to wrap, and where the hook goes.
            Map<Input.Item, ClassFiles.Info> classes = new LinkedHashMap<>();
            for (Input.Item item : in.items()) {
                if (item.directory() || !item.name().endsWith(".class")) continue;
                try {
                    ClassFiles.Info info = ClassFiles.read(in.read(item));
                    classes.put(item, info);
                } catch (ClassFiles.Malformed e) {
                    throw new Refusal(in.where(item) + ": " + printable(e.getMessage()));
                }
            }
            Map<String, Boolean> matched = new LinkedHashMap<>();
            for (String pattern : excludes) matched.put(pattern, false);
            Set<Input.Item> toWrap = new LinkedHashSet<>();  // in the input's order
            for (Map.Entry<Input.Item, ClassFiles.Info> entry : classes.entrySet()) {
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
                if (!excluded && info.hasNativesToWrap()) toWrap.add(entry.getKey());
            }
            for (Map.Entry<String, Boolean> pattern : matched.entrySet()) {
                if (!pattern.getValue()) {
                    notes.accept("--exclude " + pattern.getKey() + " matches no class in " + input);
                }
            }
            // Nothing to wrap, and the output would be the input: nothing to write.
            if (toWrap.isEmpty() && in.isFolder() != jarOutput && isSame(input, output)) return 0;

            int[] wrapped = {0};
            try (Output out = Output.create(output, jarOutput)) {
                if (toWrap.isEmpty() && !in.isFolder() && jarOutput) {
                    // Nothing to wrap: the same jar, byte for byte, signature and all.
                    try (InputStream jar = Files.newInputStream(input)) {
                        out.copyFile(jar);
                    } catch (IOException e) {
                        throw new Refusal(input + ": " + message(e));
                    }
                    out.commit();
                    return 0;
                }
                String hook = null, event = null, folder = "";
                if (!toWrap.isEmpty()) {
                    String first = classes.get(base(toWrap)).name;
                    folder = first.contains("/") ? first.substring(0, first.lastIndexOf('/') + 1) : "";
                    hook = folder + HOOK_NAME;
                    event = jfr ? folder + EVENT_NAME : null;
                }
                boolean signed = false;
                for (Input.Item item : in.items()) {
                    String name = item.name();
                    if (hook != null) {
                        if (name.equals(hook + ".class") || name.equals(folder + EVENT_NAME + ".class")) continue;
                        if (isSignature(name)) {
                            signed = true;
                            continue;
                        }
                    }
                    if (item.directory()) {
                        out.directory(name, item.time());
                    } else if (toWrap.contains(item)) {
                        ClassFiles.Info info = classes.get(item);
                        Wrap wrap = Wrap.of(info, hook, label, event);
                        out.write(name, rewriteClass(in.where(item), in.read(item), info, wrap, wrapped),
                                  item.time());
                    } else if (hook != null && name.equalsIgnoreCase("META-INF/MANIFEST.MF") && !in.isFolder()) {
                        byte[] bytes = in.read(item), unsigned = withoutDigests(bytes, in.where(item));
                        signed |= unsigned.length != bytes.length;
                        out.write(name, unsigned, item.time());
                    } else {
                        out.copy(in, item);
                    }
                }
                if (hook != null) {
                    // What the tool adds runs where the classes it wraps run: at their lowest version, Java 8 at least.
                    int major = Math.max(JAVA_8, toWrap.stream().mapToInt(item -> classes.get(item).major).min()
                                                       .getAsInt());
                    long time = toWrap.iterator().next().time();
                    out.write(hook + ".class", template(HOOK_TEMPLATE, hook, major), time);
                    if (event != null) out.write(event + ".class", template(EVENT_TEMPLATE, event, major), time);
                }
                out.commit();
                if (signed) {
                    notes.accept(input + " was signed: its signature is removed, since the rewritten classes cannot "
                                 + "keep it (sign the output again if it must be signed)");
                }
            }
            return wrapped[0];
        } catch (IOException e) {
            throw new Refusal(input + ": " + message(e));
        }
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
    private static Input.Item base(Set<Input.Item> items) {
        return items.stream().filter(i -> !i.name().startsWith(VERSIONS)).findFirst().orElse(items.iterator().next());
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
    static byte[] rewriteClass(String file, byte[] bytes, ClassFiles.Info info, Wrap wrap, int[] wrapped)
        throws Refusal {
        if (info.major > Rewriter.newestMajor()) {
            int major = info.major, minor = (bytes[4] & 0xff) << 8 | (bytes[5] & 0xff);
            throw new Refusal(file + ": class file version " + major + "." + minor + " (Java " + (major - 44)
                              + ") is newer than the tool reads on Java " + Runtime.version().feature()
                              + " (at most Java " + (Rewriter.newestMajor() - 44) + "); run it with JDK "
                              + Math.max(major - 44, CLASS_FILE_API) + " or later");
        }
        Set<String> declared = new HashSet<>();
        for (ClassFiles.Member method : info.methods) declared.add(method.name() + method.descriptor());
        for (ClassFiles.Member method : info.methods) {
            if (!wrap.wraps(method.access(), method.name(), method.descriptor())) continue;
            String taken = PREFIX + method.name() + method.descriptor();
            if (declared.contains(taken)) {
                throw new Refusal(file + ": native " + printable(method.name() + method.descriptor()) + " cannot be "
                                  + "renamed: the class already declares " + printable(taken));
            }
        }
        try {
            return Rewriter.rewrite(bytes, wrap, wrapped);
        } catch (RuntimeException e) {
            String why = e.getMessage() == null ? e.toString() : e.getMessage();
            throw new Refusal(file + ": cannot be rewritten: " + printable(why.lines().findFirst().orElse(why)));
        }
    }

    /** The class file version of Java 8, the oldest that what the tool adds is written for. */
    static final int JAVA_8 = 52;

    /** From this release on the tool reads class files with the JDK's own API. */
    static final int CLASS_FILE_API = 24;

    /** A class file of the tool (the hook, the event), moved to `name` (an internal name). */
    private static byte[] template(String template, String name, int major) throws Refusal {
        try (InputStream in = NativeWrapper.class.getResourceAsStream("/" + template + ".class")) {
            if (in == null) throw new Refusal("the tool's own " + template + ".class is missing");
            return ClassFiles.relocate(in.readAllBytes(), template, name, major);
        } catch (IOException e) {
            throw new Refusal("the tool's own " + template + ".class: " + message(e));
        }
    }

    /** What went wrong, without the file: the system's reason where it gives one. */
    static String message(Exception e) {
        if (e instanceof FileSystemException f) {
            if (f.getReason() != null) return printable(f.getReason());
            if (e instanceof NoSuchFileException) return "No such file or directory";
            if (e instanceof AccessDeniedException) return "Permission denied";
            if (e instanceof FileAlreadyExistsException) return "File exists";
            if (e instanceof NotDirectoryException) return "Not a directory";
            if (e instanceof DirectoryNotEmptyException) return "Directory not empty";
            if (e instanceof FileSystemLoopException) return "Too many levels of symbolic links";
        }
        return printable(e.getMessage() != null ? e.getMessage() : e.toString());
    }

    /** A text as one printable line: control characters, and what no locale shows, as \\uXXXX. */
    static String printable(String text) {
        StringBuilder line = new StringBuilder(text.length());
        for (int i = 0; i < text.length(); ++i) {
            char c = text.charAt(i);
            if (c < 0x20 || c == 0x7f || c == '\uFFFD') {
                line.append(String.format("\\u%04x", (int) c));
            } else {
                line.append(c);
            }
        }
        return line.toString();
    }
}
