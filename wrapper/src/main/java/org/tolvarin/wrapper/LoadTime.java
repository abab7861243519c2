package org.tolvarin.wrapper;

import java.io.FileInputStream;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.lang.instrument.ClassFileTransformer;
import java.lang.instrument.Instrumentation;
import java.net.URL;
import java.security.CodeSource;
import java.security.ProtectionDomain;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.LongAdder;

/**
 * The tool as a Java agent: wraps the native methods of classes as the VM
 * loads them, with the same rewriter as the command line, so that a class
 * wrapped at load time and one wrapped at build time behave the same. The
 * hook is this jar's own {@link NativeCalls}, on the boot class path, set up
 * (with the Flight Recorder event, for {@code jfr}) before the first class
 * is transformed. A class it cannot rewrite is loaded as it is; what it
 * could not wrap, and why, is said at the end of the report, since it never
 * prints while it transforms.
 */
public final class LoadTime implements ClassFileTransformer {
    static final String OPTIONS = "include=PATTERN, exclude=PATTERN, jfr, report=PATH or report=none";
    private static final String HOOK = NativeWrapper.HOOK_TEMPLATE;
    private static final String TOOL = "org/tolvarin/wrapper/";

    /** The options, parsed. */
    record Options(List<String> includes, List<String> excludes, boolean jfr, String report) {}

    private final Options options;
    /** Set while this thread rewrites: a class loaded meanwhile is left as it is. */
    private final ThreadLocal<Object> busy = new ThreadLocal<Object>();
    private final ClassLoader platform = ClassLoader.getPlatformClassLoader();

    private LoadTime(Options options) {
        this.options = options;
    }

    /**
     * Starts the agent: exits with 2 on a bad option, wraps nothing without
     * the native agent, and otherwise sets up the hook and adds the
     * transformer.
     *
     * @param text            the options, or null
     * @param instrumentation the VM's instrumentation
     */
    public static void start(String text, Instrumentation instrumentation) {
        Options options;
        PrintStream report = System.err;
        try {
            options = parse(text);
            if ("none".equals(options.report())) {
                report = null;
            } else if (options.report() != null) {
                try {
                    report = new PrintStream(new FileOutputStream(options.report()), true);
                } catch (IOException e) {
                    String why = NativeWrapper.message(e);
                    if (why.startsWith(options.report() + " (") && why.endsWith(")")) {
                        why = why.substring(options.report().length() + 2, why.length() - 1);
                    }
                    throw new NativeWrapper.UsageError(new StringBuilder("option report=").append(options.report())
                        .append(": cannot be written (").append(why).append(')').toString());
                }
            }
        } catch (NativeWrapper.UsageError e) {
            System.err.println("NativeWrapper: " + e.getMessage());
            System.exit(2);
            return;
        }
        if (!nativeAgentLoaded()) {
            System.err.println("NativeWrapper: the tolvarin agent (-agentpath:) is not loaded, so no class is wrapped");
            return;
        }
        // The hook, its registry and its report, the event and what the
        // wrappers call, all loaded now: a wrapped class of the JDK may run
        // them from its static initializer, and loading them while a class
        // of theirs is transformed could not be done.
        NativeCalls.atLoadTime(report);
        new LongAdder().increment();
        ClassFiles.declaresNatives(new byte[0]);
        if (options.jfr() && NativeCalls.jfr()) {
            try {
                Class.forName(NativeWrapper.EVENT_TEMPLATE.replace('/', '.'), true, null);
            } catch (ClassNotFoundException | LinkageError e) {
                NativeCalls.note("jfr: no events, since the tool's event class does not load", e.toString());
            }
        }
        if (!options.includes().isEmpty()) {
            Class<?>[] loaded = instrumentation.getAllLoadedClasses();
            for (String include : options.includes()) {
                int count = 0;
                for (Class<?> type : loaded) {
                    String name = type.getName();
                    boolean named = !type.isArray() && NativeWrapper.excludes(include, name);
                    if (named && named(options.excludes(), name) == null) ++count;
                }
                if (count > 0) {
                    NativeCalls.note(new StringBuilder("include=").append(include).append(": ").append(count)
                        .append(count == 1 ? " class it names was" : " classes it names were")
                        .append(" loaded before the agent started, so not wrapped").toString(), null);
                }
            }
        }
        instrumentation.addTransformer(new LoadTime(options), false);
    }

    /** The options: comma-separated; an unknown or malformed one is a usage error. */
    static Options parse(String text) throws NativeWrapper.UsageError {
        List<String> includes = new ArrayList<String>(), excludes = new ArrayList<String>();
        boolean jfr = false;
        String report = null;
        if (text != null && !text.isEmpty()) {
            for (String option : text.split(",", -1)) {
                int equals = option.indexOf('=');
                String key = equals < 0 ? option : option.substring(0, equals);
                String value = equals < 0 ? null : option.substring(equals + 1);
                if (key.equals("jfr") && value == null) {
                    jfr = true;
                } else if ((key.equals("include") || key.equals("exclude")) && value != null) {
                    if (!NativeWrapper.isPattern(value)) {
                        throw new NativeWrapper.UsageError(new StringBuilder("option ").append(NativeWrapper.printable(option))
                            .append(": not a class name, package.* or package.**").toString());
                    }
                    (key.equals("include") ? includes : excludes).add(value);
                } else if (key.equals("report") && value != null && !value.isEmpty() && report == null) {
                    report = value;
                } else {
                    String why = key.equals("report") && report != null ? "given twice"
                               : key.equals("jfr") ? "takes no value"
                               : key.equals("include") || key.equals("exclude") || key.equals("report") ? "needs a value"
                               : new StringBuilder("unknown (the options: ").append(OPTIONS).append(')').toString();
                    throw new NativeWrapper.UsageError(new StringBuilder("option ")
                        .append(option.isEmpty() ? "\"\"" : NativeWrapper.printable(option)).append(": ").append(why)
                        .toString());
                }
            }
        }
        return new Options(List.copyOf(includes), List.copyOf(excludes), jfr, report);
    }

    /** The first of the patterns that names a class, or null. */
    private static String named(List<String> patterns, String name) {
        for (String pattern : patterns) {
            if (NativeWrapper.excludes(pattern, name)) return pattern;
        }
        return null;
    }

    /**
     * Whether the tolvarin agent is loaded, found in the libraries the
     * process maps (Linux), else in the VM's arguments: never through a
     * class that the agent may wrap, since it looks before it wraps.
     */
    static boolean nativeAgentLoaded() {
        byte[] maps;
        try (FileInputStream in = new FileInputStream("/proc/self/maps")) {
            maps = in.readAllBytes();
        } catch (IOException e) {
            return Boolean.TRUE.equals(NativeCalls.agentLoaded());
        }
        return mapsTheAgent(maps);
    }

    /**
     * Whether a listing of mapped files (/proc/self/maps: each line ends
     * with a path) holds one whose name starts with libtolvarin and is a
     * shared object (.so, .so.N).
     */
    static boolean mapsTheAgent(byte[] maps) {
        byte[] stem = {'/', 'l', 'i', 'b', 't', 'o', 'l', 'v', 'a', 'r', 'i', 'n'};
        for (int at = 0; at + stem.length <= maps.length; ++at) {
            int i = 0;
            while (i < stem.length && maps[at + i] == stem[i]) ++i;
            if (i < stem.length) continue;
            int end = at + stem.length;
            boolean inName = true, so = false;
            for (; end < maps.length && maps[end] != '\n'; ++end) {
                inName &= maps[end] != '/';
                so |= inName && end + 2 < maps.length && maps[end] == '.' && maps[end + 1] == 's' && maps[end + 2] == 'o';
            }
            if (inName && so) return true;
            at = end;
        }
        return false;
    }

    @Override
    public byte[] transform(Module module, ClassLoader loader, String name, Class<?> redefined,
                            ProtectionDomain domain, byte[] bytes) {
        if (name == null || redefined != null || name.startsWith(TOOL)) return null;
        try {
            String include = selected(module, loader, domain, name);
            if (include == null || !ClassFiles.declaresNatives(bytes)) return null;
            String label = module != null && module.isNamed() ? module.getName() : origin(domain);
            String binary = name.replace('/', '.');
            if (busy.get() != null) {
                NativeCalls.note("not wrapped, since the tool's own work loaded them", binary + " in " + label);
                return null;
            }
            busy.set(Boolean.TRUE);
            try {
                return rewrite(binary, label, include, bytes);
            } finally {
                busy.remove();
            }
        } catch (Throwable e) {
            NativeCalls.note("not wrapped", new StringBuilder(name.replace('/', '.')).append(" (")
                .append(NativeWrapper.printable(String.valueOf(e))).append(')').toString());
            return null;
        }
    }

    /**
     * The include pattern that names a class ("" for the default: every
     * class outside the JDK's own modules), or null when it is not to be
     * wrapped.
     */
    private String selected(Module module, ClassLoader loader, ProtectionDomain domain, String name) {
        if (named(options.excludes(), name) != null) return null;
        if (options.includes().isEmpty()) return isJdk(module, loader, domain) ? null : "";
        return named(options.includes(), name);
    }

    /** Whether a class is of the JDK's own modules: of the boot or platform loader, or of the run-time image. */
    private boolean isJdk(Module module, ClassLoader loader, ProtectionDomain domain) {
        if (module == null || !module.isNamed()) return false;
        if (loader == null || loader == platform) return true;
        URL location = location(domain);
        return location != null && "jrt".equals(location.getProtocol());
    }

    /** Where a class comes from: its code source's location, or null. */
    private static URL location(ProtectionDomain domain) {
        CodeSource source = domain == null ? null : domain.getCodeSource();
        return source == null ? null : source.getLocation();
    }

    /** A class's jar or folder, by its file name, as the report names it. */
    private static String origin(ProtectionDomain domain) {
        URL location = location(domain);
        if (location == null) return "the unnamed module";
        String path = location.getPath();
        if (path.endsWith("/")) path = path.substring(0, path.length() - 1);
        return path.substring(path.lastIndexOf('/') + 1);
    }

    private byte[] rewrite(String binary, String label, String include, byte[] bytes) {
        ClassFiles.Info info;
        try {
            info = ClassFiles.read(bytes);
        } catch (ClassFiles.Malformed e) {
            NativeCalls.note("not wrapped", new StringBuilder(binary).append(" in ").append(label).append(" (")
                .append(NativeWrapper.printable(e.getMessage())).append(')').toString());
            return null;
        }
        for (ClassFiles.Member method : info.methods) {
            if ((method.access() & 0x0100) != 0 && info.intrinsics.contains(method.name() + method.descriptor())) {
                NativeCalls.note(new StringBuilder(include.isEmpty() ? "" : "include=" + include + ": ")
                    .append("natives marked @IntrinsicCandidate are not wrapped, since renamed they would lose ")
                    .append("their compiler intrinsic").toString(),
                    new StringBuilder(binary).append('.').append(method.name()).append(method.descriptor()).toString());
            }
        }
        if (!info.hasNativesToWrap()) return null;
        Wrap wrap = Wrap.of(info, HOOK, label, options.jfr() ? NativeWrapper.EVENT_TEMPLATE : null);
        try {
            return NativeWrapper.rewriteClass(binary + " in " + label, bytes, info, wrap, new int[1]);
        } catch (NativeWrapper.Refusal e) {
            NativeCalls.note("not wrapped", e.getMessage());
            return null;
        }
    }
}
