package org.tolvarin.wrapper.engine;

import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.LinkedHashMap;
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
 * One run of the tool over a jar or a folder, in phases: every class file
 * through the step's examination (a malformed one refused before anything
 * is written, the classes to wrap chosen), the runtime placed in a package
 * of theirs, then the output written: each entry copied or put through the
 * step, the signature dropped, the runtime added, all committed at once
 * ({@link Output}).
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

    /** The runtime's place in the output: its folder and what the wrappers call there. */
    private static final class Placement {
        private final String folder;
        private final Target target;

        private Placement(String folder, Target target) {
            this.folder = folder;
            this.target = target;
        }

        public String folder() {
            return folder;
        }

        public Target target() {
            return target;
        }

        @Override
        public boolean equals(Object o) {
            if (!(o instanceof Placement)) return false;
            Placement other = (Placement) o;
            return Objects.equals(folder, other.folder) && Objects.equals(target, other.target);
        }

        @Override
        public int hashCode() {
            return Objects.hash(folder, target);
        }

        @Override
        public String toString() {
            return "Placement[folder=" + folder + ", target=" + target + "]";
        }
    }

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
            Map<Input.Item, ClassInfo> toWrap = examine(in);
            // Nothing to wrap, and the output would be the input: nothing to write.
            if (toWrap.isEmpty() && in.isFolder() != jarOutput && isSame(input, output)) return 0;
            try (Output out = Output.create(output, jarOutput)) {
                if (toWrap.isEmpty() && !in.isFolder() && jarOutput) return copyWhole(input, out);
                return write(in, out, toWrap);
            }
        } catch (IOException e) {
            throw new Refusal(input + ": " + Messages.message(e));
        }
    }

    /**
     * Every class file examined, one at a time, in the input's order: a
     * malformed one refused, an exclude pattern that named none a note; the
     * classes to wrap, with what the tool read of them.
     */
    private Map<Input.Item, ClassInfo> examine(Input in) throws Refusal {
        Map<Input.Item, ClassInfo> toWrap = new LinkedHashMap<>();
        Set<String> matched = new HashSet<>();
        for (Input.Item item : in.items()) {
            if (item.directory() || !item.name().endsWith(".class")) continue;
            StepResult examined = step.examine(in.read(item));
            if (examined.outcome() == StepResult.Outcome.MALFORMED) {
                throw new Refusal(in.where(item) + ": " + Messages.printable(examined.reason()));
            }
            matched.addAll(examined.excludedBy());
            if (examined.outcome() == StepResult.Outcome.TO_WRAP) toWrap.put(item, examined.info());
        }
        for (String pattern : options.excludes()) {
            if (!matched.contains(pattern)) notes.note("--exclude " + pattern + " matches no class in " + in.path());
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

    /** Every entry copied or put through the step, the runtime added; returns how many natives were wrapped. */
    private int write(Input in, Output out, Map<Input.Item, ClassInfo> toWrap) throws Refusal {
        Placement placement = toWrap.isEmpty() ? null : place(toWrap.get(base(toWrap.keySet())));
        String origin = in.path().toAbsolutePath().normalize().getFileName().toString();
        int wrapped = 0;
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
            } else if (toWrap.containsKey(item)) {
                StepResult result = step.wrap(in.read(item), origin, placement.target());
                if (result.outcome() == StepResult.Outcome.REFUSED) throw new Refusal(in.where(item) + ": " + result.reason());
                out.write(name, result.bytes(), item.time());
                wrapped += result.wrapped();
            } else if (placement != null && name.equalsIgnoreCase("META-INF/MANIFEST.MF") && !in.isFolder()) {
                byte[] bytes = in.read(item), unsigned = Signatures.withoutDigests(bytes, in.where(item));
                signed |= unsigned.length != bytes.length;
                out.write(name, unsigned, item.time());
            } else {
                out.copy(in, item);
            }
        }
        if (placement != null) addRuntime(out, placement, toWrap);
        out.commit();
        if (signed) {
            notes.note(in.path() + " was signed: its signature is removed, since the rewritten classes cannot "
                       + "keep it (sign the output again if it must be signed)");
        }
        return wrapped;
    }

    /** The runtime goes into the package of `first`, named so that it never meets another output's. */
    private Placement place(ClassInfo first) {
        String folder = first.name().contains("/") ? first.name().substring(0, first.name().lastIndexOf('/') + 1) : "";
        Hook hook = Hook.program(folder + Protocol.HOOK_NAME);
        return new Placement(folder, new Target(hook, options.jfr() ? folder + Protocol.EVENT_NAME : null, options.time()));
    }

    /** Whether an entry is an old copy of the runtime where the new one goes: it is replaced. */
    private static boolean isRuntime(String name, Placement placement) {
        if (!name.startsWith(placement.folder() + Protocol.PREFIX) || !name.endsWith(".class")) return false;
        String runtime = name.substring(placement.folder().length() + Protocol.PREFIX.length(), name.length() - 6);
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
    private static void addRuntime(Output out, Placement placement, Map<Input.Item, ClassInfo> toWrap) throws Refusal {
        int lowest = Integer.MAX_VALUE;
        for (ClassInfo info : toWrap.values()) lowest = Math.min(lowest, info.major());
        int major = Math.max(ClassFileVersion.JAVA_8, lowest);
        long time = toWrap.keySet().iterator().next().time();
        List<String> runtime = new ArrayList<>(Protocol.RUNTIME);
        if (placement.target().event() != null) runtime.addAll(Protocol.RUNTIME_JFR);
        String moved = placement.folder() + Protocol.PREFIX;
        for (String simple : runtime) {
            byte[] template = OwnClassFiles.read(Protocol.RUNTIME_PACKAGE + simple);
            out.write(moved + simple + ".class", Relocation.relocate(template, Protocol.RUNTIME_PACKAGE, moved, major), time);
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
