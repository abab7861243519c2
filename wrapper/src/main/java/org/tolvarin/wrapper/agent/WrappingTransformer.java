package org.tolvarin.wrapper.agent;

import java.lang.instrument.ClassFileTransformer;
import java.lang.instrument.Instrumentation;
import java.net.URL;
import java.security.ProtectionDomain;
import java.util.Collections;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.WeakHashMap;

import org.tolvarin.wrapper.ClassPattern;
import org.tolvarin.wrapper.LoadTimeOptions;
import org.tolvarin.wrapper.classfile.ClassInfo;
import org.tolvarin.wrapper.classfile.Member;
import org.tolvarin.wrapper.classfile.NativeScan;
import org.tolvarin.wrapper.common.JavaRelease;
import org.tolvarin.wrapper.common.Messages;
import org.tolvarin.wrapper.rewrite.Hook;
import org.tolvarin.wrapper.rewrite.Protocol;
import org.tolvarin.wrapper.rewrite.Target;
import org.tolvarin.wrapper.runtime.AgentAccess;
import org.tolvarin.wrapper.runtime.NativeCalls;
import org.tolvarin.wrapper.step.ClassStep;
import org.tolvarin.wrapper.step.StepResult;

/**
 * The tool as a Java agent: wraps the native methods of classes as the VM
 * loads them, through the same step as the command line, so that a class
 * wrapped at load time and one wrapped at build time behave the same. The
 * hook is this jar's own {@code NativeCalls}, on the boot class path, set up
 * (with the Flight Recorder event, for {@code jfr}) by the first class it
 * wraps, so that a program with nothing to wrap pays for none of it; with an
 * include, before the first class is transformed, since an include may name
 * a class of the JDK's that the hook itself needs. A class it cannot rewrite
 * is loaded as it is; what it could not wrap, and why, is said at the end of
 * the report, since it never prints while it transforms (but for the one
 * line that says no prefix can be registered, at the first class it would
 * wrap). Where the native agent is not loaded, it registers the prefix
 * itself, as the hook is set up. A class it wrapped gets the same rewrite
 * when it is redefined (a redefinition may not add or remove members); any
 * other redefined class is left as it is. On Java 9 and later the VM tells
 * each class's module through {@code ModularTransformer} (a source root of
 * its own, compiled for 9: the tool is built for Java 8, which has no
 * modules); on Java 8 the VM calls this class itself.
 */
public final class WrappingTransformer implements ClassFileTransformer {
    private static final String TOOL = "org/tolvarin/wrapper/";
    /** The origin of a class of the boot loader on Java 8: the JDK's own (rt.jar and the like), or -Xbootclasspath/a's. */
    private static final String BOOT_CLASS_PATH = "the boot class path";
    /** From this release on the VM has modules. */
    private static final int MODULES = 9;

    /** What hands a class's module to {@link #transform(String, ClassLoader, String, Class, ProtectionDomain, byte[])}. */
    interface ModuleAware {
        /** The transformer the VM is given, which tells `transformer` each class's module. */
        ClassFileTransformer around(WrappingTransformer transformer);
    }

    /** The part that sees modules, registered as its class was initialised. */
    private static ModuleAware moduleAware;

    private final LoadTimeOptions options;
    private final Instrumentation instrumentation;
    /**
     * The step every class with natives goes through. It is given no
     * exclude: the agent chooses its classes by name before it reads them.
     */
    private final ClassStep step = new ClassStep(Collections.emptyList(), new WrappedAlready());
    /** What the wrappers call: the tool's own hook, on the boot class path. */
    private final Target target;
    /** Set while this thread rewrites: a class loaded meanwhile is left as it is. */
    private final ThreadLocal<Object> busy = new ThreadLocal<Object>();
    /** The loader of the JDK's classes outside the boot loader's: the platform loader, on Java 8 the extension loader. */
    private final ClassLoader platform = platformLoader();
    /** Whether the VM tells each class's module; else (Java 8) a class of the boot or platform loader is the JDK's. */
    private final boolean modular;
    /** The classes it wrapped, by class loader (the boot loader's under BOOT), as they were defined. */
    private final Map<Object, Set<String>> wrapped = new WeakHashMap<>();
    private static final Object BOOT = new Object();
    /** The origins of classes with natives, by their protection domains. */
    private final Origins origins = new Origins();
    /** The hook is set up; or, off, no prefix can be registered and nothing is wrapped. */
    private volatile boolean ready, off;
    /** The part that tells each class's module (Java 9 and later), or null. */
    private final ModuleAware aware;
    /** The transformer added to the VM's instrumentation, once it is. */
    private ClassFileTransformer added;

    private WrappingTransformer(LoadTimeOptions options, Instrumentation instrumentation, ModuleAware aware) {
        this.options = options;
        this.instrumentation = instrumentation;
        this.aware = aware;
        this.modular = aware != null;
        this.target = new Target(Hook.program(Protocol.HOOK_TEMPLATE), options.wrapping().jfr() ? Protocol.EVENT_TEMPLATE : null,
                                 options.wrapping().time());
    }

    /**
     * Starts the agent: exits with 2 on a bad option, and adds the
     * transformer. With an include the hook is set up first (and nothing is
     * wrapped where no prefix can be registered); else by the first class to
     * wrap.
     *
     * @param text            the options, or null
     * @param instrumentation the VM's instrumentation
     */
    public static void start(String text, Instrumentation instrumentation) {
        LoadTimeOptions options;
        try {
            options = AgentOptions.parse(text);
            if (options.report() != null && !options.report().equals("none")) ReportFile.check(options.report());
        } catch (AgentOptions.BadOption e) {
            System.err.println("NativeWrapper: " + e.getMessage());
            System.exit(2);
            return;
        }
        // A report file is written even where nothing is wrapped, not to leave an earlier run's; else nothing loads now.
        if (options.report() != null) AgentAccess.reportEvenIfNothingIsWrapped(options.report());
        WrappingTransformer transformer = new WrappingTransformer(options, instrumentation, moduleAware());
        if (!options.includes().isEmpty()) {
            Class<?>[] before = instrumentation.getAllLoadedClasses();
            // A class this thread loads while it sets up is the tool's own work, as in a transform.
            transformer.busy.set(Boolean.TRUE);
            try {
                if (!transformer.setUp()) return;
            } finally {
                transformer.busy.remove();
            }
            AgentAccess.atExit(new EarlyClasses(options, before, instrumentation.getAllLoadedClasses()));
        }
        transformer.added();
    }

    /**
     * The transformer the VM is given, added to its instrumentation once:
     * this one, or on Java 9 and later the part that tells it each class's
     * module, around it (the prefix is registered for that one).
     */
    private synchronized ClassFileTransformer added() {
        if (added == null) {
            added = aware == null ? this : aware.around(this);
            instrumentation.addTransformer(added, false);
        }
        return added;
    }

    /** Called by the part that sees modules, from its static initializer. */
    static void register(ModuleAware aware) {
        moduleAware = aware;
    }

    /** The part that sees modules: null before Java 9 (or in a tool built without it). */
    private static ModuleAware moduleAware() {
        if (JavaRelease.current() < MODULES) return null;
        try {
            // Initialised, it registers itself: no reflection, whose first use costs start-up time.
            Class.forName("org.tolvarin.wrapper.agent.ModularTransformer", true, WrappingTransformer.class.getClassLoader());
            return moduleAware;
        } catch (ClassNotFoundException e) {
            return null;
        }
    }

    /** The last loader of the system class loader's parents: the platform (Java 8: extension) loader. */
    private static ClassLoader platformLoader() {
        ClassLoader loader = ClassLoader.getSystemClassLoader();
        while (loader != null && loader.getParent() != null) loader = loader.getParent();
        return loader;
    }

    /**
     * Sets the hook up, once, and where the native agent is not loaded
     * registers the prefix: false, with one line on standard error, when it
     * is not loaded and the VM takes no prefix from this agent, and then
     * nothing is ever wrapped. Without an include it runs in the transform of
     * the first class to wrap, which is not of the JDK, and loads only
     * classes of the JDK, which are then not wrapped; either way before any
     * wrapped class is defined, so before any renamed native binds.
     */
    private synchronized boolean setUp() {
        if (ready || off) return ready;
        // Registered once only: with the native agent's prefix in place, the VM's state stays as without this agent.
        boolean ownPrefix = !Boolean.TRUE.equals(AgentAccess.nativeAgentLoaded());
        if (ownPrefix && !instrumentation.isNativeMethodPrefixSupported()) {
            off = true;
            System.err.println("NativeWrapper: the tolvarin agent (-agentpath:) is not loaded and the VM sets no native "
                               + "method prefix for this agent, so no class is wrapped");
            return false;
        }
        loadWhatTheWrappersRun(options);
        if (ownPrefix) registerPrefix();
        return ready = true;
    }

    /**
     * The prefix registered by this agent, as the native agent would: the VM
     * takes it for an added transformer (the first class is wrapped only
     * after this returns), and the hook's copies are told, so that an
     * unbound native's error is the VM's as it is.
     */
    private void registerPrefix() {
        instrumentation.setNativeMethodPrefix(added(), Protocol.PREFIX);
        AgentAccess.prefixRegistered();
    }

    /**
     * The hook, its registry and its report, the counters, the event and
     * what the wrappers call, all loaded and initialized now: a wrapped class
     * of the JDK runs them from its static initializer, and one of theirs
     * loaded then could be wrapped and initialized in turn, and need the class
     * whose initialization it is part of. (Set up in a transform, no
     * class it loads is wrapped.)
     */
    private static void loadWhatTheWrappersRun(LoadTimeOptions options) {
        AgentAccess.start(options.report(), options.interval() == null ? 0 : AgentAccess.duration(options.interval()),
                          options.jmx(), new ReportForms());
        NativeScan.declaresNatives(new byte[0]);
        if (options.wrapping().jfr() && NativeCalls.jfr()) {
            try {
                Class.forName(Protocol.EVENT_TEMPLATE.replace('/', '.'), true, null);
            } catch (ClassNotFoundException | LinkageError e) {
                AgentAccess.note("jfr: no events, since the tool's event class does not load", e.toString());
            }
        }
    }

    /** The VM's call where it tells no module: on Java 8 (and where the part that sees modules is missing). */
    @Override
    public byte[] transform(ClassLoader loader, String name, Class<?> redefined, ProtectionDomain domain, byte[] bytes) {
        return transform((String) null, loader, name, redefined, domain, bytes);
    }

    /**
     * A class as it loads: the rewritten class file, or null to leave it as it is.
     *
     * @param module the name of the class's named module, or null (the class path's, and every class on Java 8)
     */
    byte[] transform(String module, ClassLoader loader, String name, Class<?> redefined, ProtectionDomain domain,
                     byte[] bytes) {
        if (off || name == null || name.startsWith(TOOL) || redefined != null && !wasWrapped(redefined)) return null;
        try {
            String include = selected(module, loader, domain, name);
            if (include == null || !NativeScan.declaresNatives(bytes)) return null;
            String origin = module != null ? module : !modular && loader == null ? BOOT_CLASS_PATH : origins.of(domain);
            String binary = name.replace('/', '.');
            if (busy.get() != null) {
                AgentAccess.note("not wrapped, since the tool's own work loaded them", binary + " in " + origin);
                return null;
            }
            busy.set(Boolean.TRUE);
            try {
                // The first class with natives to wrap sets the hook up, which its notes need too.
                if (!ready && !setUp()) return null;
                byte[] rewritten = rewrite(binary, origin, include, bytes);
                if (rewritten != null && redefined == null) remember(loader, name);
                return rewritten;
            } finally {
                busy.remove();
            }
        } catch (Throwable e) {
            AgentAccess.note("not wrapped", new StringBuilder(name.replace('/', '.')).append(" (")
                .append(Messages.printable(String.valueOf(e))).append(')').toString());
            return null;
        }
    }

    /**
     * Remembers a class it wrapped as it was defined, so that a redefinition
     * of it (by another agent or a debugger, with its original class file)
     * gets the same rewrite and keeps its fields and methods, which a
     * redefinition must.
     */
    private void remember(ClassLoader loader, String name) {
        synchronized (wrapped) {
            Set<String> names = wrapped.get(key(loader));
            if (names == null) wrapped.put(key(loader), names = new HashSet<>());
            names.add(name);
        }
    }

    private boolean wasWrapped(Class<?> type) {
        synchronized (wrapped) {
            Set<String> names = wrapped.get(key(type.getClassLoader()));
            return names != null && names.contains(type.getName().replace('.', '/'));
        }
    }

    private static Object key(ClassLoader loader) {
        return loader == null ? BOOT : loader;
    }

    /**
     * The include pattern that names a class ("" for the default: every
     * class outside the JDK's own modules), or null when it is not to be
     * wrapped.
     */
    private String selected(String module, ClassLoader loader, ProtectionDomain domain, String name) {
        if (ClassPattern.first(options.wrapping().excludes(), name) != null) return null;
        if (options.includes().isEmpty()) return isJdk(module, loader, domain) ? null : "";
        return ClassPattern.first(options.includes(), name);
    }

    /**
     * Whether a class is of the JDK's own modules: of the boot or platform
     * loader, or of the run-time image. On Java 8, which has no modules, every
     * class of the boot or extension loader is.
     */
    private boolean isJdk(String module, ClassLoader loader, ProtectionDomain domain) {
        if (!modular) return loader == null || loader == platform;
        if (module == null) return false;
        if (loader == null || loader == platform) return true;
        URL location = Origins.location(domain);
        return location != null && "jrt".equals(location.getProtocol());
    }

    /** The class through the step: rewritten, or null (left as it is) where it is not; why said in a note. */
    private byte[] rewrite(String binary, String origin, String include, byte[] bytes) {
        StepResult result = step.wrap(bytes, origin, target);
        if (result.outcome() == StepResult.Outcome.MALFORMED) {
            AgentAccess.note("not wrapped", new StringBuilder(binary).append(" in ").append(origin).append(" (")
                .append(Messages.printable(result.reason())).append(')').toString());
            return null;
        }
        noteIntrinsics(binary, include, result.info());
        if (result.outcome() == StepResult.Outcome.REFUSED) {
            AgentAccess.note("not wrapped", binary + " in " + origin + ": " + result.reason());
        }
        if (result.outcome() == StepResult.Outcome.BOUND_BY_NAME) {
            AgentAccess.note(result.reason(), binary + " in " + origin);
        }
        return result.outcome() == StepResult.Outcome.WRAPPED ? result.bytes() : null;
    }

    /**
     * The rule of what the agent keeps: every native of a class wrapped
     * already, a JDK class of a run-time image made by the tool, whose natives
     * not renamed were left as they are for a reason (the image lists them).
     * A class, not a lambda, as every class of the agent's path.
     */
    private static final class WrappedAlready implements ClassStep.KeepRule {
        @Override
        public Map<String, String> kept(ClassInfo info) {
            boolean wrapped = false;
            for (Member method : info.methods()) wrapped |= method.name().startsWith(Protocol.PREFIX);
            if (!wrapped) return Collections.emptyMap();
            Map<String, String> all = new HashMap<>();
            for (Member method : info.methods()) {
                if ((method.access() & Protocol.ACC_NATIVE) != 0) all.put(method.name() + method.descriptor(), WRAPPED);
            }
            return all;
        }
    }

    private static final String WRAPPED = "its class is wrapped already";

    /** The natives marked as intrinsics, which stay as they are: once per pattern, in the report. */
    private static void noteIntrinsics(String binary, String include, ClassInfo info) {
        if (info.intrinsics().isEmpty()) return;
        for (Member method : info.methods()) {
            if ((method.access() & Protocol.ACC_NATIVE) != 0 && info.intrinsics().contains(method.name() + method.descriptor())) {
                AgentAccess.note(new StringBuilder(include.isEmpty() ? "" : "include=" + include + ": ")
                    .append("natives marked @IntrinsicCandidate are not wrapped, since renamed they would lose ")
                    .append("their compiler intrinsic").toString(),
                    new StringBuilder(binary).append('.').append(method.name()).append(method.descriptor()).toString());
            }
        }
    }
}
