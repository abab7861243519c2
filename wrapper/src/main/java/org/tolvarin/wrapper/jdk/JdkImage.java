package org.tolvarin.wrapper.jdk;

import java.io.IOException;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.security.MessageDigest;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.Deque;
import java.util.HashSet;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeMap;
import java.util.zip.ZipEntry;
import java.util.zip.ZipOutputStream;

import org.tolvarin.wrapper.ImageOptions;
import org.tolvarin.wrapper.Notes;
import org.tolvarin.wrapper.Refusal;
import org.tolvarin.wrapper.classfile.ClassFileVersion;
import org.tolvarin.wrapper.classfile.Member;
import org.tolvarin.wrapper.classfile.Relocation;
import org.tolvarin.wrapper.common.FileTrees;
import org.tolvarin.wrapper.common.Leftovers;
import org.tolvarin.wrapper.common.Messages;
import org.tolvarin.wrapper.common.OwnClassFiles;
import org.tolvarin.wrapper.rewrite.Protocol;
import org.tolvarin.wrapper.rewrite.Target;
import org.tolvarin.wrapper.step.ClassStep;
import org.tolvarin.wrapper.step.StepResult;

/**
 * A run-time image of a JDK's modules with their natives wrapped, in phases:
 * the modules (those asked for and those they need), the natives the JDK's
 * start-up leaves no room to wrap ({@link KeepRules}), each module written as
 * a jmod with its classes wrapped, java.base last with the hook, the runtime
 * beside it and their package, then the JDK's own jlink, with the agent started by the image
 * itself where one is given. Everything is made in a folder beside IMAGE and
 * moved there at once: IMAGE appears whole or not at all.
 */
public final class JdkImage {
    /** The file in the image's lib folder that lists the natives left as they are, and why. */
    public static final String KEPT_LIST = "tolvarin-unwrapped.txt";
    private static final byte[] JMOD_HEADER = {'J', 'M', 1, 0};

    private final ImageOptions options;
    private final Notes notes;
    private int wrapped;
    /** Each module's natives left as they are: class.method(descriptor): reason, by module. */
    private final Map<String, List<String>> kept = new TreeMap<>();
    /** The exclude patterns that matched a class. */
    private final Set<String> matched = new HashSet<>();
    /**
     * The list of java.base's files in a run-time image that its jlink links
     * from (24 and later): each file's kind, whether it is a link, its
     * SHA-512 and its path, a line each.
     */
    private static final String JAVA_BASE_FILES = ModuleSource.CLASSES
                                                  + "jdk/tools/jlink/internal/runtimelink/fs_java.base_files";
    /** The kind of a native library in that list. */
    private static final String NATIVE_LIBRARY = "6";
    /** The image's modules. */
    private List<String> modules;
    /** The agent the image carries, checked, or null. */
    private Path agent;
    /** The digests of the jmods written so far, by module: java.base, written last, records them. */
    private final Map<String, byte[]> digests = new TreeMap<>();

    private JdkImage(ImageOptions options, Notes notes) {
        this.options = options;
        this.notes = notes;
    }

    /**
     * Makes IMAGE from the JDK's modules, their natives wrapped.
     *
     * @param jdk      the JDK's home
     * @param image    the image's folder, which must not exist
     * @param options the modules, the agent, the exclude patterns
     * @param notes   where the notes go
     * @return how many natives were wrapped
     * @throws Refusal when the image cannot be made; nothing is left behind
     */
    public static int make(Path jdk, Path image, ImageOptions options, Notes notes) throws Refusal {
        return new JdkImage(options, notes).run(jdk, image.toAbsolutePath().normalize());
    }

    private int run(Path jdk, Path image) throws Refusal {
        if (Files.exists(image)) throw new Refusal(image + ": exists (an image is made new, never into a folder)");
        if (!Files.isDirectory(image.getParent())) throw new Refusal(image + ": no such directory " + image.getParent());
        agent = agent(jdk);
        try (ModuleSource source = ModuleSource.of(jdk)) {
            if (Files.exists(jdk.resolve("lib").resolve(KEPT_LIST))) {
                throw new Refusal(jdk + ": an image the tool made already (it has lib/" + KEPT_LIST + "); make the "
                                  + "image of the JDK it was made of");
            }
            modules = modules(source);
            ClassStep step = new ClassStep(options.excludes(), KeepRules.of(jdk));
            Path work;
            synchronized (Leftovers.lock()) {  // made and known at once: an interrupt in between would leave it
                work = Files.createTempDirectory(image.getParent(), "." + image.getFileName() + ".");
                Leftovers.add(work);
            }
            try {
                Path jmods = Files.createDirectory(work.resolve("jmods"));
                List<String> callers = new ArrayList<>();
                for (String module : modules) {
                    if (!module.equals("java.base") && writeJmod(source, module, step, jmods, null)) callers.add(module);
                }
                writeJmod(source, "java.base", step, jmods, callers);
                Path made = work.resolve("image");
                jlink(jdk, jmods, modules, agent != null, made);
                writeKept(made.resolve("lib").resolve(KEPT_LIST));
                synchronized (Leftovers.lock()) {
                    Files.move(made, image, StandardCopyOption.ATOMIC_MOVE);
                }
            } finally {
                FileTrees.delete(work);
                Leftovers.remove(work);
            }
        } catch (IOException e) {
            throw new Refusal(image + ": " + Messages.message(e));
        }
        for (String pattern : options.excludes()) {
            if (!matched.contains(pattern)) notes.note("--exclude " + pattern + " matches no class with natives in the image");
        }
        notes.note("made " + image + " from " + jdk + ": " + wrapped + " natives wrapped, "
                      + kept.values().stream().mapToInt(List::size).sum() + " left as they are (lib/" + KEPT_LIST + ")");
        return wrapped;
    }

    /** The agent to carry, checked to be a library for the JDK's system and processor, or null. */
    private Path agent(Path jdk) throws Refusal {
        if (options.agent() == null) return null;
        Path agent = Paths.get(options.agent()).toAbsolutePath();
        if (!Files.isRegularFile(agent)) throw new Refusal(agent + ": no such file (--agent names the tolvarin agent's library)");
        AgentLibrary.check(agent, jdk);
        return agent;
    }

    /** The modules asked for (all by default) and every module they require, java.base first. */
    private List<String> modules(ModuleSource source) throws IOException, Refusal {
        List<String> all = source.modules();
        if (!all.contains("java.base")) throw new Refusal(source.describe() + ": has no java.base");
        Deque<String> toDo = new ArrayDeque<>(options.modules().isEmpty() ? all : options.modules());
        Set<String> chosen = new LinkedHashSet<>(Arrays.asList("java.base"));  // requires none
        while (!toDo.isEmpty()) {
            String module = toDo.pop();
            if (!all.contains(module)) throw new Refusal(source.describe() + ": has no module " + module);
            if (!chosen.add(module)) continue;
            try {
                toDo.addAll(ModuleInfo.requires(source.read(module, ModuleSource.MODULE_INFO)));
            } catch (IllegalArgumentException e) {
                throw unreadDescriptor(module, e);
            }
            toDo.removeIf(chosen::contains);
        }
        return new ArrayList<>(chosen);
    }

    /**
     * A module's jmod with its classes wrapped; java.base (callers not null)
     * with the hook and its package, exported to the callers. Returns
     * whether any class of the module calls the hook.
     */
    private boolean writeJmod(ModuleSource source, String module, ClassStep step, Path jmods, List<String> callers)
        throws IOException, Refusal {
        int before = wrapped;
        MessageDigest digest = ModuleInfo.digester();
        List<String> entries = new ArrayList<>(source.entries(module));
        Collections.sort(entries);  // the classes' section in the digest's order
        try (OutputStream file = Files.newOutputStream(jmods.resolve(module + ".jmod"))) {
            file.write(JMOD_HEADER);
            ZipOutputStream zip = new ZipOutputStream(file);
            for (String entry : entries) {
                byte[] bytes = source.read(module, entry);
                if (entry.equals(ModuleSource.MODULE_INFO)) {
                    bytes = descriptor(module, bytes, callers);
                } else if (entry.startsWith(ModuleSource.CLASSES) && entry.endsWith(".class")) {
                    bytes = wrap(module, entry, bytes, step);
                } else if (agent != null && entry.equals(JAVA_BASE_FILES)) {
                    bytes = withAgent(bytes);
                }
                ModuleInfo.digest(digest, entry, bytes);
                put(zip, entry, bytes);
            }
            // Not in java.base's digest, which no module records.
            if (callers != null) {
                for (String hook : Protocol.JDK_HOOK_CLASSES) put(zip, ModuleSource.CLASSES + hook + ".class", hook(hook));
                putRuntime(zip);
                // The agent as a native library of java.base, which jlink puts into the image's lib folder and
                // lists as java.base's: an image that this image's own jlink makes carries it too, as it carries
                // the option that loads it.
                if (agent != null) put(zip, "lib/" + System.mapLibraryName("tolvarin"), Files.readAllBytes(agent));
            }
            zip.finish();
        }
        digests.put(module, digest.digest());
        return wrapped > before;
    }

    /** A class of the hook, its references to the runtime moved onto the runtime's classes beside it. */
    private static byte[] hook(String name) throws Refusal {
        byte[] bytes = OwnClassFiles.read(name);
        return Relocation.relocate(bytes, Protocol.JDK_HOOK_RUNTIME, Protocol.JDK_HOOK_PACKAGE + "/" + Protocol.PREFIX,
                                   ClassFileVersion.majorOf(bytes));
    }

    /**
     * The runtime beside the hook, in its package under the prefix, as a
     * wrapped jar carries it: the hook hands the JDK's classes to it once
     * the VM has booted, so that the image reports as a program does, in
     * one report with the program's. Without the events: the JDK's
     * wrappers record none. The MBean only with java.management: a class of
     * java.base whose supertype is missing would break whatever lists
     * java.base's classes.
     */
    private void putRuntime(ZipOutputStream zip) throws IOException, Refusal {
        String moved = Protocol.JDK_HOOK_PACKAGE + "/" + Protocol.PREFIX;
        for (String simple : Protocol.RUNTIME) {
            if (simple.equals(Protocol.RUNTIME_MBEAN) && !modules.contains("java.management")) continue;
            byte[] template = OwnClassFiles.read(Protocol.RUNTIME_PACKAGE + simple);
            put(zip, ModuleSource.CLASSES + moved + simple + ".class",
                Relocation.relocate(template, Protocol.RUNTIME_PACKAGE, moved, ClassFileVersion.JAVA_8));
        }
    }

    /** java.base's list of files with the agent's library, so that an image its jlink makes has it too. */
    private byte[] withAgent(byte[] list) throws IOException {
        byte[] library = Files.readAllBytes(agent);
        StringBuilder hex = new StringBuilder();
        try {
            for (byte b : MessageDigest.getInstance("SHA-512").digest(library)) hex.append(String.format("%02x", b));
        } catch (java.security.NoSuchAlgorithmException e) {
            throw new IllegalStateException(e);
        }
        String text = new String(list, StandardCharsets.UTF_8);
        return (text + (text.isEmpty() || text.endsWith("\n") ? "" : "\n") + NATIVE_LIBRARY + "|0|" + hex + "|lib/"
                + System.mapLibraryName("tolvarin") + "\n").getBytes(StandardCharsets.UTF_8);
    }

    /** A module's descriptor for its new jmod: java.base's (callers not null) with the hook's package. */
    private byte[] descriptor(String module, byte[] bytes, List<String> callers) throws Refusal {
        try {
            return ModuleInfo.rewrite(bytes, callers == null ? null : Protocol.JDK_HOOK_PACKAGE,
                                      callers == null ? Collections.<String>emptyList() : callers, digests);
        } catch (IllegalArgumentException e) {
            throw unreadDescriptor(module, e);
        }
    }

    private static Refusal unreadDescriptor(String module, IllegalArgumentException e) {
        return new Refusal(module + "/" + ModuleSource.MODULE_INFO.substring(ModuleSource.CLASSES.length()) + ": "
                           + Messages.printable(e.getMessage()));
    }

    private static void put(ZipOutputStream zip, String name, byte[] bytes) throws IOException {
        zip.putNextEntry(new ZipEntry(name));
        zip.write(bytes);
        zip.closeEntry();
    }

    /** A class of a module through the step: wrapped unless excluded or without a native to wrap; its natives kept noted. */
    private byte[] wrap(String module, String entry, byte[] bytes, ClassStep step) throws Refusal {
        StepResult result = step.wrap(bytes, module, Target.jdk(options.time()));
        String where = module + "/" + entry.substring(ModuleSource.CLASSES.length());
        switch (result.outcome()) {
            case MALFORMED:
                throw new Refusal(where + ": " + Messages.printable(result.reason()));
            case REFUSED:
                throw new Refusal(where + ": " + result.reason());
            case EXCLUDED:
                matched.addAll(result.excludedBy());
                return bytes;
            case BOUND_BY_NAME:
                for (Member method : result.info().methods()) {
                    if ((method.access() & Protocol.ACC_NATIVE) == 0) continue;
                    kept.computeIfAbsent(module, m -> new ArrayList<>()).add(result.info().name().replace('/', '.') + "."
                        + method.name() + method.descriptor() + ": " + result.reason());
                }
                return bytes;
            default:
                String binary = result.info().name().replace('/', '.');
                for (Map.Entry<String, String> k : result.kept().entrySet()) {
                    kept.computeIfAbsent(module, m -> new ArrayList<>()).add(binary + "." + k.getKey() + ": " + k.getValue());
                }
                wrapped += result.wrapped();
                return result.bytes();
        }
    }

    /** The JDK's jlink over the jmods written; with an agent, the image starts it itself. */
    private static void jlink(Path jdk, Path jmods, List<String> modules, boolean agent, Path image) throws Refusal {
        List<String> command = new ArrayList<>(Arrays.asList(jdk.resolve("bin/jlink").toString(), "--module-path",
                                                       jmods.toString(), "--add-modules", String.join(",", modules),
                                                       "--output", image.toString()));
        if (agent) command.add("--add-options=-agentlib:tolvarin");
        JdkCommand.run(jdk, "jlink", command);
    }

    /** The natives left as they are, a line each: module, then class.method(descriptor): reason. */
    private void writeKept(Path file) throws IOException {
        StringBuilder text = new StringBuilder();
        for (Map.Entry<String, List<String>> module : kept.entrySet()) {
            for (String line : module.getValue()) text.append(module.getKey()).append(' ').append(line).append('\n');
        }
        Files.write(file, text.toString().getBytes(StandardCharsets.UTF_8));
    }

}
