package org.tolvarin.wrapper.engine;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.HashSet;
import java.util.LinkedHashMap;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.Objects;
import java.util.Set;

import org.tolvarin.wrapper.Notes;
import org.tolvarin.wrapper.Refusal;
import org.tolvarin.wrapper.WrapOptions;
import org.tolvarin.wrapper.classfile.ClassFileVersion;
import org.tolvarin.wrapper.classfile.ClassInfo;
import org.tolvarin.wrapper.classfile.Relocation;
import org.tolvarin.wrapper.common.Messages;
import org.tolvarin.wrapper.common.OwnClassFiles;
import org.tolvarin.wrapper.rewrite.Hook;
import org.tolvarin.wrapper.rewrite.Protocol;
import org.tolvarin.wrapper.rewrite.Target;
import org.tolvarin.wrapper.step.ClassStep;
import org.tolvarin.wrapper.step.StepResult;

/**
 * One run of the tool over its inputs, jars and folders, in phases: every
 * class file through the step's examination (a malformed one refused before
 * anything is written, the classes to wrap chosen), and so every jar inside
 * that the tool opens ({@link Layout}), each a plan of its own
 * ({@link Archive}); then the output written: each entry copied or put
 * through the step, a jar inside wrapped in its place, the signature
 * dropped where anything changed, the runtime added beside the classes
 * wrapped, all committed at once ({@link Output}).
 */
public final class Engine {
    private static final String VERSIONS = "META-INF/versions/";

    private final WrapOptions options;
    private final Notes notes;
    private final ClassStep step;

    /**
     * A run with these options, its notes to `notes`.
     *
     * @param options the options
     * @param notes   where the notes go
     */
    public Engine(WrapOptions options, Notes notes) {
        this.options = options;
        this.notes = notes;
        this.step = new ClassStep(options.excludes(), ClassStep.KeepRule.NONE);
    }

    /** The runtime's place in the output: the folder of its entries, its package, what the wrappers call there. */
    private static final class Placement {
        final String root;
        final String folder;
        final Target target;

        Placement(String root, String folder, Target target) {
            this.root = root;
            this.folder = folder;
            this.target = target;
        }
    }

    /**
     * What is to be done to one jar or folder: its classes to wrap, with what
     * the tool read of them, and its jars inside that hold something to wrap.
     */
    private static final class Archive implements AutoCloseable {
        final Input in;
        /** How the report names its classes' origin: its file name. */
        final String origin;
        final Map<Input.Item, ClassInfo> toWrap = new LinkedHashMap<>();
        final Map<Input.Item, Archive> nested = new HashMap<>();

        Archive(Input in, String origin) {
            this.in = in;
            this.origin = origin;
        }

        boolean changes() {
            return !toWrap.isEmpty() || !nested.isEmpty();
        }

        @Override
        public void close() {
            for (Archive archive : nested.values()) archive.close();
            try {
                in.close();
            } catch (IOException e) {
                // Read to the end already.
            }
        }
    }

    /**
     * Wraps `input` into `output`.
     *
     * @param input  an existing jar or folder
     * @param output a jar if its name ends in .jar or .war, else a folder
     * @return how many natives were wrapped
     * @throws Refusal when the input cannot be wrapped or the output not written
     */
    public int run(Path input, Path output) throws Refusal {
        boolean jarOutput = Layout.isArchive(output);
        Findings found = new Findings();
        try (Archive archive = examine(Input.open(input), origin(input), found)) {
            try (Output out = Output.create(output, jarOutput); Work work = new Work(out)) {
                openNested(archive, work, found);
                note(found, input.toString());
                if (!archive.changes()) {
                    // Nothing to wrap, and the output would be the input: nothing to write.
                    if (archive.in.isFolder() != jarOutput && isSame(input, output)) return 0;
                    if (!archive.in.isFolder() && jarOutput) return copyWhole(input, out);
                }
                int wrapped = write(archive, out, work);
                out.commit();
                return wrapped;
            }
        }
    }

    /**
     * Wraps each input into the folder `output`, under its own file name,
     * all committed at once.
     *
     * @param inputs existing jars and folders, of different file names
     * @param output a folder
     * @return how many natives were wrapped
     * @throws Refusal when an input cannot be wrapped or the output not written
     */
    public int run(List<Path> inputs, Path output) throws Refusal {
        if (inputs.size() == 1) return run(inputs.get(0), output);
        if (Layout.isArchive(output)) {
            throw new Refusal(output + ": several inputs are written into a folder, and a name ending in .jar or .war "
                              + "is a jar's");
        }
        if (Files.exists(output) && !Files.isDirectory(output)) {
            throw new Refusal(output + ": is a file; several inputs are written into a folder");
        }
        Map<String, Path> named = new HashMap<>();
        for (Path input : inputs) {
            Path before = named.put(origin(input), input);
            if (before != null) {
                throw new Refusal(input + ": the same file name as " + before + ", and each input goes into "
                                  + output + " under its own");
            }
        }
        Findings found = new Findings();
        int wrapped = 0;
        try (Output out = Output.create(output, false); Work work = new Work(out)) {
            for (Path input : inputs) {
                try (Archive archive = examine(Input.open(input), origin(input), found)) {
                    openNested(archive, work, found);
                    wrapped += writeInto(archive, input, out, work);
                }
            }
            note(found, joined(inputs));
            out.commit();
        }
        return wrapped;
    }

    /** One of several inputs into OUTPUT: a folder's files under its name, a jar as a file of its name. */
    private int writeInto(Archive archive, Path input, Output out, Work work) throws Refusal {
        if (archive.in.isFolder()) return write(archive, out.under(archive.origin + "/"), work);
        if (!archive.changes()) {
            out.writeFile(archive.origin, -1, input, false, input.toString());
            return 0;
        }
        Path wrapped = work.file();
        int count = writeJar(archive, wrapped, work);
        out.writeFile(archive.origin, -1, wrapped, false, input.toString());
        work.delete(wrapped);
        return count;
    }

    private static String joined(List<Path> paths) {
        StringBuilder joined = new StringBuilder();
        for (Path path : paths) joined.append(joined.length() == 0 ? "" : ", ").append(path);
        return joined.toString();
    }

    /** The name an input's classes are counted under, and its copy's among several: its file name. */
    private static String origin(Path input) {
        Path name = input.toAbsolutePath().normalize().getFileName();
        return name == null ? "/" : name.toString();
    }

    /** What examining a run's classes found beyond the classes to wrap, said once the run's inputs are read. */
    private static final class Findings {
        /** The exclude patterns that named a class. */
        final Set<String> matched = new HashSet<>();
        /** The classes whose natives a library binds by name, under the note that says why, in the order found. */
        final Map<String, Set<String>> boundByName = new LinkedHashMap<>();

        void boundByName(String note, String where) {
            Set<String> classes = boundByName.get(note);
            if (classes == null) boundByName.put(note, classes = new LinkedHashSet<>());
            classes.add(where);
        }
    }

    /**
     * Every class file examined, one at a time, in the input's order: a
     * malformed one refused; the patterns that excluded one, and the classes
     * whose natives a library binds by name, into `found`. The input is
     * closed on a refusal.
     */
    private Archive examine(Input in, String origin, Findings found) throws Refusal {
        Archive archive = new Archive(in, origin);
        try {
            for (Input.Item item : in.items()) {
                if (item.directory() || !item.name().endsWith(".class")) continue;
                StepResult examined = step.examine(in.read(item));
                if (examined.outcome() == StepResult.Outcome.MALFORMED) {
                    throw new Refusal(in.where(item) + ": " + Messages.printable(examined.reason()));
                }
                found.matched.addAll(examined.excludedBy());
                if (examined.outcome() == StepResult.Outcome.TO_WRAP) archive.toWrap.put(item, examined.info());
                if (examined.outcome() == StepResult.Outcome.BOUND_BY_NAME) {
                    found.boundByName(examined.reason(), examined.info().name().replace('/', '.') + " in " + in.shown());
                }
            }
            return archive;
        } catch (Refusal | RuntimeException e) {
            archive.close();
            throw e;
        }
    }

    /**
     * The jars inside that the tool opens, each examined in its turn (and
     * its own jars inside); those with something to wrap kept. The jars of a
     * jar that it does not open are said in one line.
     */
    private void openNested(Archive archive, Work work, Findings found) throws Refusal {
        Input in = archive.in;
        List<String> unopened = new ArrayList<>();
        for (Input.Item item : in.items()) {
            String name = item.name();
            boolean jar = in.isFolder() ? Layout.isArchiveName(Layout.fileName(name)) : Layout.isJarEntry(name);
            if (!jar || item.directory()) continue;
            if (!in.isFolder() && !Layout.isOpened(name)) {
                unopened.add(Messages.printable(name));
                continue;
            }
            Path file = in.isFolder() ? in.file(item) : work.extract(in, item);
            Archive inner = examine(Input.open(file, in.where(item)), Layout.fileName(name), found);
            try {
                openNested(inner, work, found);
            } catch (Refusal | RuntimeException e) {
                inner.close();
                throw e;
            }
            if (inner.changes()) {
                archive.nested.put(item, inner);
            } else {
                inner.close();
                work.delete(file);
            }
        }
        if (!unopened.isEmpty()) notes.note(unopenedNote(in, unopened));
    }

    /** in.jar holds 2 jars that the tool does not open, copied as they are: a.jar, b/c.jar (...) */
    private static String unopenedNote(Input in, List<String> unopened) {
        boolean one = unopened.size() == 1;
        String named = String.join(", ", unopened.size() > 3 ? unopened.subList(0, 3) : unopened);
        return in.shown() + " holds " + (one ? "a jar" : unopened.size() + " jars") + " that the tool does not open, "
               + (one ? "copied as it is: " : "copied as they are: ") + named + (unopened.size() > 3 ? ", ..." : "")
               + " (it wraps the jars in " + String.join(", ", Layout.LIBRARY_FOLDERS)
               + "; wrap the others on their own)";
    }

    /**
     * A note for each exclude pattern that named no class in the run's
     * inputs, and one for each reason classes were left to a library that
     * binds their natives by name: once per class, a multi-release jar's
     * versions of it too, as the report's notes at load time say it.
     */
    private void note(Findings found, String inputs) {
        for (String pattern : options.excludes()) {
            if (!found.matched.contains(pattern)) notes.note("--exclude " + pattern + " matches no class in " + inputs);
        }
        for (Map.Entry<String, Set<String>> note : found.boundByName.entrySet()) {
            notes.note(note.getKey() + ": " + String.join(", ", note.getValue()));
        }
    }

    /** Nothing to wrap: the same jar, byte for byte, signature and all. */
    private static int copyWhole(Path input, Output out) throws Refusal {
        try (InputStream jar = Files.newInputStream(input)) {
            out.copyFile(jar);
        } catch (IOException e) {
            throw new Refusal(input + ": " + Messages.message(e));
        }
        out.commit();
        return 0;
    }

    /**
     * Every entry copied, put through the step, or (a jar inside) wrapped in
     * its place; the runtime added; returns how many natives were wrapped.
     */
    private int write(Archive archive, Entries out, Work work) throws Refusal {
        Input in = archive.in;
        Placement placement = archive.toWrap.isEmpty() ? null : place(archive.toWrap);
        int wrapped = 0;
        boolean signed = false;
        for (Input.Item item : in.items()) {
            String name = item.name();
            if (archive.changes() && Signatures.isSignature(name)) {
                signed = true;
                continue;
            }
            if (placement != null && isRuntime(name, placement)) continue;
            Archive inner = archive.nested.get(item);
            if (item.directory()) {
                out.directory(name, item.time(), item.stored());
            } else if (archive.toWrap.containsKey(item)) {
                StepResult result = step.wrap(in.read(item), archive.origin, placement.target);
                if (result.outcome() == StepResult.Outcome.REFUSED) throw new Refusal(in.where(item) + ": " + result.reason());
                out.write(name, result.bytes(), item.time(), item.stored());
                wrapped += result.wrapped();
            } else if (inner != null) {
                Path file = work.file();
                wrapped += writeJar(inner, file, work);
                out.writeFile(name, item.time(), file, item.stored(), inner.in.shown());
                work.delete(file);
            } else if (archive.changes() && name.equalsIgnoreCase("META-INF/MANIFEST.MF") && !in.isFolder()) {
                byte[] bytes = in.read(item), unsigned = Signatures.withoutDigests(bytes, in.where(item));
                signed |= unsigned.length != bytes.length;
                out.write(name, unsigned, item.time(), item.stored());
            } else {
                out.copy(in, item);
            }
        }
        if (placement != null) addRuntime(out, placement, archive.toWrap);
        if (signed) {
            notes.note(in.shown() + " was signed: its signature is removed, since the rewritten classes cannot "
                       + "keep it (sign the output again if it must be signed)");
        }
        return wrapped;
    }

    /** A jar wrapped into `file`, which it then is whole. */
    private int writeJar(Archive archive, Path file, Work work) throws Refusal {
        OutputStream stream;
        try {
            stream = Files.newOutputStream(file);
        } catch (IOException e) {
            throw new Refusal(archive.in.shown() + ": " + Messages.message(e));
        }
        ZipEntries zip = new ZipEntries(stream, archive.in.shown());
        try {
            int wrapped = write(archive, zip, work);
            zip.finish();
            return wrapped;
        } catch (IOException e) {
            throw zip.failed("", e);
        } finally {
            try {
                zip.close();
            } catch (IOException | RuntimeException e) {
                // After a failed write the zip may not close; the file is removed with the work folder.
            }
        }
    }

    /**
     * The runtime goes into the package of the first class wrapped (a base
     * one before a versioned one), named so that it never meets another
     * output's, and beside it: under WEB-INF/classes/ in a web application.
     */
    private Placement place(Map<Input.Item, ClassInfo> toWrap) {
        Input.Item item = base(toWrap.keySet());
        ClassInfo first = toWrap.get(item);
        String classFile = first.name() + ".class", entry = item.name();
        String root = entry.endsWith(classFile) ? entry.substring(0, entry.length() - classFile.length()) : "";
        if (root.startsWith(VERSIONS)) root = "";
        String folder = first.name().contains("/") ? first.name().substring(0, first.name().lastIndexOf('/') + 1) : "";
        Hook hook = Hook.program(folder + Protocol.HOOK_NAME);
        Target target = new Target(hook, options.jfr() ? folder + Protocol.EVENT_NAME : null, options.time());
        return new Placement(root, folder, target);
    }

    /** Whether an entry is an old copy of the runtime where the new one goes: it is replaced. */
    private static boolean isRuntime(String name, Placement placement) {
        String moved = placement.root + placement.folder + Protocol.PREFIX;
        if (!name.startsWith(moved) || !name.endsWith(".class")) return false;
        String runtime = name.substring(moved.length(), name.length() - 6);
        return Protocol.RUNTIME.contains(runtime) || Protocol.RUNTIME_JFR.contains(runtime);
    }

    /** The entry of a class to take the runtime's package from: a base one before a versioned one. */
    private static Input.Item base(Set<Input.Item> items) {
        for (Input.Item item : items) {
            if (!item.name().startsWith(VERSIONS)) return item;
        }
        return items.iterator().next();
    }

    /**
     * The runtime's classes, with jfr the events too, at the lowest class
     * file version of the classes wrapped (Java 8 at least), each moved into
     * the placement's package under the prefix.
     */
    private static void addRuntime(Entries out, Placement placement, Map<Input.Item, ClassInfo> toWrap)
            throws Refusal {
        int lowest = Integer.MAX_VALUE;
        for (ClassInfo info : toWrap.values()) lowest = Math.min(lowest, info.major());
        int major = Math.max(ClassFileVersion.JAVA_8, lowest);
        long time = toWrap.keySet().iterator().next().time();
        List<String> runtime = new ArrayList<>(Protocol.RUNTIME);
        if (placement.target.event() != null) runtime.addAll(Protocol.RUNTIME_JFR);
        String moved = placement.folder + Protocol.PREFIX;
        for (String simple : runtime) {
            byte[] template = OwnClassFiles.read(Protocol.RUNTIME_PACKAGE + simple);
            out.write(placement.root + moved + simple + ".class",
                      Relocation.relocate(template, Protocol.RUNTIME_PACKAGE, moved, major), time, false);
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
}
