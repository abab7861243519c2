package org.tolvarin.wrapper.engine;

import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.LinkedHashMap;
import java.util.LinkedHashSet;
import java.util.Map;
import java.util.Set;

import org.tolvarin.wrapper.ClassPattern;
import org.tolvarin.wrapper.Listener;
import org.tolvarin.wrapper.Options;
import org.tolvarin.wrapper.Refusal;
import org.tolvarin.wrapper.classfile.ClassInfo;
import org.tolvarin.wrapper.classfile.ClassVersion;
import org.tolvarin.wrapper.classfile.Malformed;
import org.tolvarin.wrapper.classfile.Relocation;
import org.tolvarin.wrapper.rewrite.Protocol;
import org.tolvarin.wrapper.rewrite.Rewriter;
import org.tolvarin.wrapper.rewrite.WrapPlan;

/**
 * One run of the tool over a jar or a folder, in phases: read every class
 * file (and refuse a malformed one before anything is written), choose the
 * classes to wrap, place the runtime in a package of theirs, then write the
 * output: each entry copied or rewritten, the signature dropped, the runtime
 * added, all committed at once ({@link Output}).
 */
public final class Engine {
    private static final String VERSIONS = "META-INF/versions/";

    private final Options options;
    private final Listener listener;

    /**
     * A run with these options, its notes to `listener`.
     *
     * @param options  the options (exclude patterns and jfr are the build's)
     * @param listener where the notes go
     */
    public Engine(Options options, Listener listener) {
        this.options = options;
        this.listener = listener;
    }

    /** The runtime's place in the output: the hook, and the event with jfr, beside the first class wrapped. */
    private record Placement(String folder, String hook, String event) {}

    /**
     * Wraps `input` into `output`.
     *
     * @param input  an existing jar or folder
     * @param output a jar if its name ends in .jar, else a folder
     * @return how many natives were wrapped
     * @throws Refusal when the input cannot be wrapped or the output not written
     */
    public int run(Path input, Path output) throws Refusal {
        boolean jarOutput = output.getFileName() != null && output.getFileName().toString().endsWith(".jar");
        try (Input in = Input.open(input)) {
            Map<Input.Item, ClassInfo> classes = readClasses(in);
            Set<Input.Item> toWrap = choose(classes, input);
            // Nothing to wrap, and the output would be the input: nothing to write.
            if (toWrap.isEmpty() && in.isFolder() != jarOutput && isSame(input, output)) return 0;
            try (Output out = Output.create(output, jarOutput)) {
                if (toWrap.isEmpty() && !in.isFolder() && jarOutput) return copyWhole(input, out);
                return write(in, out, classes, toWrap);
            }
        } catch (IOException e) {
            throw new Refusal(input + ": " + Messages.message(e));
        }
    }

    /** Every class file read, one at a time, in the input's order. */
    private static Map<Input.Item, ClassInfo> readClasses(Input in) throws Refusal {
        Map<Input.Item, ClassInfo> classes = new LinkedHashMap<>();
        for (Input.Item item : in.items()) {
            if (item.directory() || !item.name().endsWith(".class")) continue;
            try {
                classes.put(item, ClassInfo.read(in.read(item)));
            } catch (Malformed e) {
                throw new Refusal(in.where(item) + ": " + Messages.printable(e.getMessage()));
            }
        }
        return classes;
    }

    /** The classes with natives to wrap and not excluded, in the input's order; a pattern that matched none is a note. */
    private Set<Input.Item> choose(Map<Input.Item, ClassInfo> classes, Path input) {
        Map<String, Boolean> matched = new LinkedHashMap<>();
        for (String pattern : options.excludes()) matched.put(pattern, false);
        Set<Input.Item> toWrap = new LinkedHashSet<>();
        for (Map.Entry<Input.Item, ClassInfo> entry : classes.entrySet()) {
            ClassInfo info = entry.getValue();
            String simple = info.name().substring(info.name().lastIndexOf('/') + 1);
            if (simple.equals(Protocol.HOOK_NAME) || simple.equals(Protocol.EVENT_NAME)) continue;
            boolean excluded = false;
            for (String pattern : options.excludes()) {
                if (ClassPattern.covers(pattern, info.name())) {
                    matched.put(pattern, true);
                    excluded = true;
                }
            }
            if (!excluded && WrapPlan.hasNativesToWrap(info)) toWrap.add(entry.getKey());
        }
        for (Map.Entry<String, Boolean> pattern : matched.entrySet()) {
            if (!pattern.getValue()) listener.note("--exclude " + pattern.getKey() + " matches no class in " + input);
        }
        return toWrap;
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

    /** Every entry copied or rewritten, the runtime added; returns how many natives were wrapped. */
    private int write(Input in, Output out, Map<Input.Item, ClassInfo> classes, Set<Input.Item> toWrap)
        throws Refusal {
        Placement placement = toWrap.isEmpty() ? null : place(classes.get(base(toWrap)));
        String origin = in.path().toAbsolutePath().normalize().getFileName().toString();
        int[] wrapped = {0};
        boolean signed = false;
        for (Input.Item item : in.items()) {
            String name = item.name();
            if (placement != null && Signatures.isSignature(name)) {
                signed = true;
                continue;
            }
            if (placement != null && isRuntime(name, placement)) continue;
            if (item.directory()) {
                out.directory(name, item.time());
            } else if (toWrap.contains(item)) {
                ClassInfo info = classes.get(item);
                byte[] bytes = in.read(item);
                WrapPlan plan = WrapPlan.of(info, bytes, placement.hook(), origin, placement.event(), options.time());
                out.write(name, Rewriter.rewrite(in.where(item), bytes, info, plan, wrapped), item.time());
            } else if (placement != null && name.equalsIgnoreCase("META-INF/MANIFEST.MF") && !in.isFolder()) {
                byte[] bytes = in.read(item), unsigned = Signatures.withoutDigests(bytes, in.where(item));
                signed |= unsigned.length != bytes.length;
                out.write(name, unsigned, item.time());
            } else {
                out.copy(in, item);
            }
        }
        if (placement != null) addRuntime(out, placement, classes, toWrap);
        out.commit();
        if (signed) {
            listener.note(in.path() + " was signed: its signature is removed, since the rewritten classes cannot "
                          + "keep it (sign the output again if it must be signed)");
        }
        return wrapped[0];
    }

    /** The runtime goes into the package of `first`, named so that it never meets another output's. */
    private Placement place(ClassInfo first) {
        String folder = first.name().contains("/") ? first.name().substring(0, first.name().lastIndexOf('/') + 1) : "";
        return new Placement(folder, folder + Protocol.HOOK_NAME, options.jfr() ? folder + Protocol.EVENT_NAME : null);
    }

    /** Whether an entry is an old copy of the runtime where the new one goes: it is replaced. */
    private static boolean isRuntime(String name, Placement placement) {
        return name.equals(placement.hook() + ".class") || name.equals(placement.folder() + Protocol.EVENT_NAME + ".class");
    }

    /** The entry of a class to take the runtime's package from: a base one before a versioned one. */
    private static Input.Item base(Set<Input.Item> items) {
        for (Input.Item item : items) {
            if (!item.name().startsWith(VERSIONS)) return item;
        }
        return items.iterator().next();
    }

    /** The hook, and the event with jfr, at the lowest class file version of the classes wrapped (Java 8 at least). */
    private static void addRuntime(Output out, Placement placement, Map<Input.Item, ClassInfo> classes,
                                   Set<Input.Item> toWrap) throws Refusal {
        int lowest = Integer.MAX_VALUE;
        for (Input.Item item : toWrap) lowest = Math.min(lowest, classes.get(item).major());
        int major = Math.max(ClassVersion.JAVA_8, lowest);
        long time = toWrap.iterator().next().time();
        out.write(placement.hook() + ".class", template(Protocol.HOOK_TEMPLATE, placement.hook(), major), time);
        if (placement.event() != null) {
            out.write(placement.event() + ".class", template(Protocol.EVENT_TEMPLATE, placement.event(), major), time);
        }
    }

    /** A class file of the runtime, moved to `name` (an internal name). */
    private static byte[] template(String template, String name, int major) throws Refusal {
        return Relocation.relocate(ownClassFile(template), template, name, major);
    }

    /**
     * A class file the tool carries for its outputs (the runtime's, the JDK
     * image's hook), as it is in the tool's jar.
     *
     * @param internalName the class's internal name
     * @return its class file
     * @throws Refusal when the tool's jar lacks it or it cannot be read
     */
    public static byte[] ownClassFile(String internalName) throws Refusal {
        try (InputStream in = Engine.class.getResourceAsStream("/" + internalName + ".class")) {
            if (in == null) throw new Refusal("the tool's own " + internalName + ".class is missing");
            return in.readAllBytes();
        } catch (IOException e) {
            throw new Refusal("the tool's own " + internalName + ".class: " + Messages.message(e));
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
