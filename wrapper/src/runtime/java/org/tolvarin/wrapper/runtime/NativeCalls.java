package org.tolvarin.wrapper.runtime;

import java.io.FileInputStream;
import java.io.IOException;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Optional;
import java.util.function.Consumer;
import java.util.TreeMap;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.LongAdder;
import java.util.concurrent.locks.LockSupport;

/**
 * The hook of the wrappers: the tool writes this class into each output,
 * moved into a package of the wrapped classes, named
 * {@code zorvek_lumtrax_NativeCalls} there and written at the class file
 * version of the classes it serves, so that a module has it in a package of
 * its own, two wrapped jars never share a package, and a jar built for Java 8
 * still runs there: it uses nothing newer than Java 8, and what later
 * releases add (modules, the process's arguments) only where the VM has it.
 *
 * <p>Every copy of it in the VM (one per wrapped jar and class loader) counts
 * into one registry, so that the report at exit lists each method once per
 * jar: the first copy makes the registry and parks a daemon thread named
 * "tolvarin native calls" that holds it (as the thread's uncaught-exception
 * handler, seen by the other copies as a {@code java.util.Map}, a class all of
 * them share, and locked by each of them). A wrapped class registers once,
 * in its static initializer, and gets counters of its own, one per wrapped
 * method; a wrapper only increments its counter, which scales with threads.
 * Classes of one name, origin and version (the same class file, in several
 * class loaders) are added up in the report; other versions are kept apart.
 *
 * <p>Registering uses only classes that the tool as a Java agent has loaded
 * and initialized before it wraps anything (a sorted map, arrays, the
 * counters), so that the static initializer of a wrapped class of the JDK
 * never reaches back into a class whose initialization it is part of.
 */
public final class NativeCalls extends TreeMap<String, Object[]>
    implements Thread.UncaughtExceptionHandler, Runnable {
    private static final long serialVersionUID = 1L;
    private static final String NAME = "tolvarin native calls";
    /** How long the report waits for the other shutdown hooks, at most. */
    private static final long WAIT_MILLIS = 2000;
    /** This copy's named module, or null; looked up at the first call that needs it. */
    private static volatile String module;
    private static volatile boolean moduleKnown;
    /** Notes for the end of the report: a head, and the items it lists (the tool as a Java agent). */
    private static final Map<String, List<String>> NOTES = new LinkedHashMap<String, List<String>>();
    /** Where the report goes: standard error unless told (null), nowhere once told so. */
    private static volatile Consumer<String> report;
    /** What adds its notes once the counts are taken (the tool as a Java agent), or null. */
    private static volatile Runnable lateNotes;
    private static volatile boolean silent;
    private static volatile Boolean jfr;
    /**
     * Every registered class, by origin, class name and version: its methods,
     * when the first class of the key registered (its place among all of
     * them), and the counters of each class that registered under it.
     */
    private static final Map<String, Object[]> REGISTRY = registry();

    private NativeCalls() {}

    /**
     * The counters of a wrapped class, called once by its static
     * initializer: one per wrapped method, in the order of {@code methods},
     * the class's own. {@code origin} names the class's block of the report:
     * the jar or folder it was wrapped in, or at load time its module or
     * jar; a class wrapped into a named module is reported under the module
     * instead. {@code version} tells versions of a class apart: a digest of
     * its class file.
     *
     * @param origin  the report block's name, as the tool wrote it
     * @param owner   the class's binary name
     * @param version the digest of its original class file
     * @param methods its wrapped methods, each {@code name(descriptor)}, one a line
     * @return the class's counters
     */
    public static LongAdder[] counters(String origin, String owner, String version, String methods) {
        int count = 1;
        for (int i = 0; i < methods.length(); ++i) count += methods.charAt(i) == '\n' ? 1 : 0;
        LongAdder[] counters = new LongAdder[count];
        for (int i = 0; i < count; ++i) counters[i] = new LongAdder();
        String key = origin(origin) + "\n" + owner + "\n" + version;
        synchronized (REGISTRY) {
            Object[] entry = REGISTRY.get(key);
            if (entry == null) {
                entry = new Object[] {methods, new int[] {REGISTRY.size()}, counters};
            } else {
                entry = Arrays.copyOf(entry, entry.length + 1);
                entry[entry.length - 1] = counters;
            }
            REGISTRY.put(key, entry);
        }
        return counters;
    }

    /**
     * Whether the wrappers record Flight Recorder events (made with --jfr):
     * where the VM has the jdk.jfr module, which a named module is then made
     * to read; elsewhere (Java 8, a java.base image) they make none.
     *
     * @return whether the VM has Flight Recorder
     */
    public static boolean jfr() {
        Boolean known = jfr;
        if (known == null) jfr = known = findJfr();
        return known;
    }

    private static boolean findJfr() {
        try {
            Class<?> moduleClass = Class.forName("java.lang.Module");
            Class<?> layerClass = Class.forName("java.lang.ModuleLayer");
            Object boot = layerClass.getMethod("boot").invoke(null);
            Optional<?> jfr = (Optional<?>) layerClass.getMethod("findModule", String.class).invoke(boot, "jdk.jfr");
            if (!jfr.isPresent()) return false;
            Object self = Class.class.getMethod("getModule").invoke(NativeCalls.class);
            if ((Boolean) moduleClass.getMethod("isNamed").invoke(self)) {
                moduleClass.getMethod("addReads", moduleClass).invoke(self, jfr.get());
            }
            return true;
        } catch (ReflectiveOperationException | RuntimeException e) {
            return false;
        }
    }

    /**
     * What a wrapper throws when its renamed native did not bind: the VM's
     * error, naming the method as the class declares it; without the agent,
     * it also says so. The call is taken back from its counter.
     *
     * @param error   the error the VM threw
     * @param counter the wrapped method's counter
     * @param owner   the class's binary name
     * @param method  the wrapped method, {@code name(descriptor)}
     * @return the error to throw
     */
    public static UnsatisfiedLinkError unbound(UnsatisfiedLinkError error, LongAdder counter, String owner,
                                               String method) {
        counter.decrement();
        UnsatisfiedLinkError declared = asDeclared(error, method.substring(0, method.indexOf('(')));
        Boolean loaded = agentLoaded();
        if (Boolean.TRUE.equals(loaded)) return declared;
        String why = loaded == null ? "is the tolvarin agent loaded (-agentpath:)? " : "the tolvarin agent (-agentpath:) is not loaded: ";
        UnsatisfiedLinkError unbound = new UnsatisfiedLinkError(declared.getMessage() + ": " + why + owner + "."
                                                                + method + " was wrapped, and its native code binds only with the agent");
        unbound.setStackTrace(declared.getStackTrace());
        unbound.initCause(error);
        return unbound;
    }

    /**
     * The error of an unbound native as the VM throws it without the tool:
     * its message and its stack name {@code name}, not the renamed native,
     * and the wrapper's frame is gone. The VM's error where it names neither.
     */
    private static UnsatisfiedLinkError asDeclared(UnsatisfiedLinkError error, String name) {
        StackTraceElement[] trace = error.getStackTrace();
        if (trace.length < 2 || !trace[1].getMethodName().equals(name) || trace[0].getMethodName().equals(name)
            || !trace[0].getMethodName().endsWith(name)) {
            return error;
        }
        String message = error.getMessage(), renamed = "." + trace[0].getMethodName() + "(";
        int at = message == null ? -1 : message.indexOf(renamed);
        if (at >= 0) message = message.substring(0, at) + "." + name + "(" + message.substring(at + renamed.length());
        UnsatisfiedLinkError declared = new UnsatisfiedLinkError(message);
        StackTraceElement[] kept = new StackTraceElement[trace.length - 1];
        kept[0] = nativeFrame(trace[1], trace[0].getLineNumber());
        System.arraycopy(trace, 2, kept, 1, trace.length - 2);
        declared.setStackTrace(kept);
        return declared;
    }

    /**
     * The wrapper's frame as the native's (its line number: the VM's mark of
     * a native), shown as the VM shows it: on Java 9 and later with the
     * class loader and the module version only where the VM shows them.
     */
    private static StackTraceElement nativeFrame(StackTraceElement wrapper, int line) {
        try {
            Class<StackTraceElement> frame = StackTraceElement.class;
            String loader = (String) frame.getMethod("getClassLoaderName").invoke(wrapper);
            String module = (String) frame.getMethod("getModuleName").invoke(wrapper);
            String version = (String) frame.getMethod("getModuleVersion").invoke(wrapper);
            String shown = wrapper.toString();
            if (loader != null && !shown.startsWith(loader + "/")) loader = null;
            if (version != null && !shown.contains("@" + version + "/")) version = null;
            return frame.getConstructor(String.class, String.class, String.class, String.class, String.class,
                                        String.class, int.class)
                .newInstance(loader, module, version, wrapper.getClassName(), wrapper.getMethodName(),
                             wrapper.getFileName(), line);
        } catch (ReflectiveOperationException | RuntimeException e) {  // Java 8
            return new StackTraceElement(wrapper.getClassName(), wrapper.getMethodName(), wrapper.getFileName(), line);
        }
    }

    /** What the report names a class's block by: this copy's module, if it is in a named one, else as told. */
    private static String origin(String told) {
        if (!moduleKnown) {
            module = moduleName();
            moduleKnown = true;
        }
        return module != null ? module : told;
    }

    /** The name of this copy's module, if it is in a named one (Java 9 and later). */
    private static String moduleName() {
        try {
            Object module = Class.class.getMethod("getModule").invoke(NativeCalls.class);
            Class<?> moduleClass = Class.forName("java.lang.Module");
            return (Boolean) moduleClass.getMethod("isNamed").invoke(module)
                ? (String) moduleClass.getMethod("getName").invoke(module) : null;
        } catch (ReflectiveOperationException | RuntimeException e) {
            return null;
        }
    }

    /**
     * Sets up the copy of the tool as a Java agent ({@link AtLoadTime}),
     * before anything is wrapped: the jar's own class, on the boot class
     * path, in no named module; its report goes to {@code to}, or nowhere
     * when it is null.
     */
    static void atLoadTime(Consumer<String> to) {
        moduleKnown = true;
        report = to;
        silent = to == null;
    }

    /**
     * What adds notes at exit, once the counts are taken, so that what it
     * does (it may read class files) is never counted.
     */
    static void atExit(Runnable notes) {
        lateNotes = notes;
    }

    /**
     * A line for the end of the report: {@code head}, and then, once for
     * each head, the items given with it, in order. For what the tool as a
     * Java agent could not wrap, which it cannot print while it transforms
     * ({@link AtLoadTime}).
     */
    static void note(String head, String item) {
        synchronized (NOTES) {
            List<String> items = NOTES.get(head);
            if (items == null) NOTES.put(head, items = new ArrayList<String>());
            if (item != null && !items.contains(item)) items.add(item);
        }
    }

    /**
     * Whether the tolvarin agent is loaded: the one rule, for a wrapper whose
     * native did not bind and for the tool as a Java agent, which asks before
     * it wraps anything (so nothing here is of a class it may wrap). On
     * Linux, from the files the process maps; elsewhere from the VM's
     * command line; null where neither tells.
     */
    static Boolean agentLoaded() {
        byte[] maps = mappedFiles();
        return maps != null ? Boolean.valueOf(mapsTheAgent(maps)) : namedOnTheCommandLine();
    }

    /** The listing of the process's mapped files (/proc/self/maps), or null where there is none. */
    private static byte[] mappedFiles() {
        try {
            FileInputStream in = new FileInputStream("/proc/self/maps");
            try {
                byte[] all = new byte[1 << 16];
                int length = 0;
                for (int n; (n = in.read(all, length, all.length - length)) > 0;) {
                    length += n;
                    if (length == all.length) all = Arrays.copyOf(all, all.length * 2);
                }
                return Arrays.copyOf(all, length);
            } finally {
                in.close();
            }
        } catch (IOException e) {
            return null;
        }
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

    /** Whether the VM's command line loads the agent; null if it cannot be told. */
    private static Boolean namedOnTheCommandLine() {
        StringBuilder options = new StringBuilder();
        for (String variable : new String[] {"JAVA_TOOL_OPTIONS", "JDK_JAVA_OPTIONS", "_JAVA_OPTIONS"}) {
            String value = System.getenv(variable);
            if (value != null) options.append(' ').append(value);
        }
        String[] arguments = arguments();
        if (arguments == null && options.length() == 0) return null;
        if (arguments != null) {
            for (String argument : arguments) options.append(' ').append(argument);
        }
        String text = options.toString();
        return text.matches("(?s).*-agentpath:\\S*tolvarin\\S*.*") || text.contains("-agentlib:tolvarin");
    }

    /** The VM's arguments, where the VM tells them (ProcessHandle, Java 9 and later). */
    private static String[] arguments() {
        try {
            Class<?> handle = Class.forName("java.lang.ProcessHandle");
            Class<?> info = Class.forName("java.lang.ProcessHandle$Info");
            Object current = handle.getMethod("current").invoke(null);
            Object facts = handle.getMethod("info").invoke(current);
            return (String[]) ((Optional<?>) info.getMethod("arguments").invoke(facts)).orElse(null);
        } catch (ReflectiveOperationException | RuntimeException e) {
            return null;
        }
    }

    @SuppressWarnings("unchecked")
    private static Map<String, Object[]> registry() {
        synchronized (NAME) {  // an interned literal: the same lock for every copy in the VM
            for (Thread thread : liveThreads()) {
                if (NAME.equals(thread.getName()) && thread.getUncaughtExceptionHandler() instanceof Map<?, ?>) {
                    return (Map<String, Object[]>) thread.getUncaughtExceptionHandler();
                }
            }
            NativeCalls registry = new NativeCalls();
            Thread holder = new Thread(rootGroup(), registry, NAME);  // no lambda: their bootstrap costs start-up time
            holder.setDaemon(true);
            holder.setContextClassLoader(null);
            holder.setUncaughtExceptionHandler(registry);
            holder.start();
            Runtime.getRuntime().addShutdownHook(new Thread(registry, NAME + " report"));
            return registry;
        }
    }


    @Override
    public void uncaughtException(Thread thread, Throwable error) {
        // The holder only parks.
    }

    /**
     * At exit, once the other shutdown hooks have ended (2 s at most): a
     * block per jar or module, of the methods called, each class's versions
     * apart. (In the thread that holds the registry: parks for good.)
     */
    @Override
    public void run() {
        if (NAME.equals(Thread.currentThread().getName())) {
            for (;;) LockSupport.park();  // the holder
        }
        if (silent) return;
        int running = awaitOtherHooks();
        List<Map.Entry<String, Object[]>> entries;
        synchronized (this) {
            entries = new ArrayList<Map.Entry<String, Object[]>>(entrySet());
        }
        StringBuilder text = new StringBuilder(), notes = new StringBuilder();
        String origin = null;
        for (int first = 0, end; first < entries.size(); first = end) {
            String key = entries.get(first).getKey(), from = key.substring(0, key.indexOf('\n'));
            String owner = key.substring(from.length() + 1, key.lastIndexOf('\n'));
            end = first + 1;
            while (end < entries.size() && entries.get(end).getKey().startsWith(from + "\n" + owner + "\n")) ++end;
            List<String> lines = versionLines(owner, entries.subList(first, end));
            if (lines.isEmpty()) continue;
            if (!from.equals(origin)) {
                text.append("native calls in ").append(from).append(":\n");
                origin = from;
            }
            for (String line : lines) text.append(line);
            if (end - first > 1) {
                notes.append("native calls: ").append(end - first).append(" versions of ").append(owner).append(" in ")
                    .append(from).append(", counted apart\n");
            }
        }
        text.append(notes);
        if (running > 0) {
            text.append("native calls: counted after waiting ").append(WAIT_MILLIS / 1000).append(" s for ")
                .append(running).append(running == 1 ? " thread" : " threads")
                .append(" still running at exit (another shutdown hook's calls may be missing)\n");
        }
        Runnable late = lateNotes;
        if (late != null) late.run();
        synchronized (NOTES) {
            for (Map.Entry<String, List<String>> note : NOTES.entrySet()) {
                text.append("native calls: ").append(note.getKey());
                for (int i = 0; i < note.getValue().size(); ++i) {
                    text.append(i == 0 ? ": " : ", ").append(note.getValue().get(i));
                }
                text.append('\n');
            }
        }
        Consumer<String> to = report;
        if (to != null) {
            to.accept(text.toString());
        } else {
            System.err.print(text);
            System.err.flush();
        }
    }

    /**
     * The lines of a class's called methods, sorted, version by version in
     * the order they registered: the first as they are, each other marked
     * with its number. A method's count adds up the counters of every class
     * of its version.
     */
    private static List<String> versionLines(String owner, List<Map.Entry<String, Object[]>> versions) {
        // By when they registered; no comparator, since the hook is one class file.
        Object[][] ordered = new Object[versions.size()][];
        for (int i = 0; i < ordered.length; ++i) {
            Object[] version = versions.get(i).getValue();
            int at = i;
            while (at > 0 && ((int[]) ordered[at - 1][1])[0] > ((int[]) version[1])[0]) ordered[at] = ordered[--at];
            ordered[at] = version;
        }
        List<String> lines = new ArrayList<String>();
        for (int v = 0; v < ordered.length; ++v) {
            String[] methods = ((String) ordered[v][0]).split("\n", -1);
            List<String> called = new ArrayList<String>();
            for (int i = 0; i < methods.length; ++i) {
                long count = 0;
                for (int c = 2; c < ordered[v].length; ++c) count += ((LongAdder[]) ordered[v][c])[i].sum();
                if (count > 0) {
                    called.add("  " + owner + "." + methods[i] + ": " + count + (v == 0 ? "" : " (version " + (v + 1) + ")") + "\n");
                }
            }
            String[] sorted = called.toArray(new String[0]);
            Arrays.sort(sorted);
            lines.addAll(Arrays.asList(sorted));
        }
        return lines;
    }

    /**
     * Waits for the other shutdown hooks, which the VM runs at the same time
     * as this one: the threads that are not daemons, but the one that is
     * exiting (it waits in the VM's shutdown for all hooks) and the idle
     * workers of thread pools (a program may exit with those alive).
     * Returns how many were still running when the wait ended.
     */
    private static int awaitOtherHooks() {
        long deadline = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(WAIT_MILLIS);
        // The VM starts the hooks one after the other, then joins them: the
        // wait ends when the exiting thread joins and no other hook runs.
        for (;;) {
            // First whether all hooks have started, then which threads run: a
            // hook started meanwhile is among them.
            boolean started = true;
            for (Thread thread : liveThreads()) {
                if (thread.isDaemon()) continue;
                StackTraceElement[] stack = thread.getStackTrace();
                for (int i = 1; i < stack.length; ++i) {
                    if (stack[i].getClassName().equals("java.lang.ApplicationShutdownHooks")
                        && stack[i].getMethodName().equals("runHooks")) {
                        started = stack[i - 1].getClassName().equals("java.lang.Thread")
                                  && stack[i - 1].getMethodName().startsWith("join");
                    }
                }
            }
            List<Thread> others = new ArrayList<>();
            for (Thread thread : liveThreads()) {
                if (thread == Thread.currentThread() || thread.isDaemon()) continue;
                // A thread with no Java frames (DestroyJavaVM, waiting for the
                // last thread to end) calls no native.
                StackTraceElement[] stack = thread.getStackTrace();
                boolean skipped = stack.length == 0;
                for (StackTraceElement frame : stack) {
                    String where = frame.getClassName() + "." + frame.getMethodName();
                    skipped |= where.equals("java.lang.ApplicationShutdownHooks.runHooks")
                               || where.equals("java.util.concurrent.ThreadPoolExecutor.getTask")
                               || where.equals("java.util.concurrent.ForkJoinPool.awaitWork");
                }
                if (!skipped && thread.isAlive()) others.add(thread);
            }
            if (others.isEmpty() && started) return 0;
            for (Thread other : others) {
                long left = TimeUnit.NANOSECONDS.toMillis(deadline - System.nanoTime());
                if (left <= 0) break;
                try {
                    other.join(left);
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                    return others.size();
                }
            }
            if (System.nanoTime() >= deadline) {
                int running = 0;
                for (Thread other : others) running += other.isAlive() ? 1 : 0;
                return Math.max(running, 1);
            }
            LockSupport.parkNanos(TimeUnit.MILLISECONDS.toNanos(1));
        }
    }

    /** The thread group that holds every other. */
    private static ThreadGroup rootGroup() {
        ThreadGroup root = Thread.currentThread().getThreadGroup();
        while (root.getParent() != null) root = root.getParent();
        return root;
    }

    /** Every thread started and not yet ended, from the root thread group (a thread is in it from its start). */
    private static List<Thread> liveThreads() {
        ThreadGroup root = rootGroup();
        Thread[] threads;
        int count;
        do {
            threads = new Thread[root.activeCount() * 2 + 16];
            count = root.enumerate(threads, true);
        } while (count == threads.length);
        return Arrays.asList(threads).subList(0, count);
    }
}
