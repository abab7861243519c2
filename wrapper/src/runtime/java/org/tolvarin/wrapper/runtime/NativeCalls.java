package org.tolvarin.wrapper.runtime;

import java.io.FileInputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Optional;
import java.util.concurrent.ConcurrentMap;
import java.util.concurrent.ConcurrentSkipListMap;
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
 * them share), and registers the shutdown hook that prints it. A wrapped
 * class registers once, in its static initializer, and gets one counter per
 * wrapped method; a wrapper only increments its counter, which scales with
 * threads.
 */
public final class NativeCalls extends ConcurrentSkipListMap<String, Object[]>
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
    private static volatile PrintStream report;
    private static volatile boolean silent;
    private static volatile Boolean jfr;
    private static final ConcurrentMap<String, Object[]> REGISTRY = registry();

    private NativeCalls() {}

    /**
     * The counters of a wrapped class, called once by its static
     * initializer: one per wrapped method, in the order of {@code methods}.
     * {@code origin} names the class's block of the report: the jar or
     * folder it was wrapped in, or at load time its module or jar; a class
     * wrapped into a named module is reported under the module instead.
     *
     * @param origin  the report block's name, as the tool wrote it
     * @param owner   the class's binary name
     * @param methods its wrapped methods, each {@code name(descriptor)}, one a line
     * @return the counters, shared by every copy of the class in the VM
     */
    public static LongAdder[] counters(String origin, String owner, String methods) {
        String key = origin(origin) + "\n" + owner;
        Object[] entry = REGISTRY.get(key);
        if (entry == null) {
            LongAdder[] counters = new LongAdder[methods.split("\n", -1).length];
            for (int i = 0; i < counters.length; ++i) counters[i] = new LongAdder();
            Object[] made = {methods, counters};
            entry = REGISTRY.putIfAbsent(key, made);
            if (entry == null) entry = made;
        }
        return (LongAdder[]) entry[1];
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
     * What a wrapper throws when its renamed native did not bind: without
     * the agent, the error says so. The call is not counted.
     *
     * @param error the error the VM threw
     * @param origin the report block's name, as the wrapped class registered it
     * @param owner the class's binary name
     * @param index the wrapped method's place among the class's counters
     * @return the error to throw
     */
    public static UnsatisfiedLinkError unbound(UnsatisfiedLinkError error, String origin, String owner, int index) {
        Object[] entry = REGISTRY.get(origin(origin) + "\n" + owner);
        String method = owner + "." + index;
        if (entry != null) {
            ((LongAdder[]) entry[1])[index].decrement();
            method = owner + "." + ((String) entry[0]).split("\n", -1)[index];
        }
        Boolean loaded = agentLoaded();
        if (Boolean.TRUE.equals(loaded)) return error;
        String why = loaded == null ? "is the tolvarin agent loaded (-agentpath:)? " : "the tolvarin agent (-agentpath:) is not loaded: ";
        UnsatisfiedLinkError unbound = new UnsatisfiedLinkError(
            error.getMessage() + ": " + why + method + " was wrapped, and its native code binds only with the agent");
        unbound.initCause(error);
        return unbound;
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
    static void atLoadTime(PrintStream to) {
        moduleKnown = true;
        report = to;
        silent = to == null;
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
    private static ConcurrentMap<String, Object[]> registry() {
        synchronized (NAME) {  // an interned literal: the same lock for every copy in the VM
            for (Thread thread : liveThreads()) {
                if (NAME.equals(thread.getName()) && thread.getUncaughtExceptionHandler() instanceof ConcurrentMap<?, ?>) {
                    return (ConcurrentMap<String, Object[]>) thread.getUncaughtExceptionHandler();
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
     * block per jar or module, of the methods called. (In the thread that
     * holds the registry: parks for good.)
     */
    @Override
    public void run() {
        if (NAME.equals(Thread.currentThread().getName())) {
            for (;;) LockSupport.park();  // the holder
        }
        if (silent) return;
        int running = awaitOtherHooks();
        StringBuilder text = new StringBuilder();
        String origin = null;
        for (Map.Entry<String, Object[]> entry : entrySet()) {
            int split = entry.getKey().indexOf('\n');
            String from = entry.getKey().substring(0, split), owner = entry.getKey().substring(split + 1);
            String[] methods = ((String) entry.getValue()[0]).split("\n", -1);
            LongAdder[] counters = (LongAdder[]) entry.getValue()[1];
            List<String> lines = new ArrayList<>();
            for (int i = 0; i < methods.length; ++i) {
                long count = counters[i].sum();
                if (count > 0) lines.add("  " + owner + "." + methods[i] + ": " + count + "\n");
            }
            if (lines.isEmpty()) continue;
            if (!from.equals(origin)) {
                text.append("native calls in ").append(from).append(":\n");
                origin = from;
            }
            String[] sorted = lines.toArray(new String[0]);
            Arrays.sort(sorted);
            for (String line : sorted) text.append(line);
        }
        if (running > 0) {
            text.append("native calls: counted after waiting ").append(WAIT_MILLIS / 1000).append(" s for ")
                .append(running).append(running == 1 ? " thread" : " threads")
                .append(" still running at exit (another shutdown hook's calls may be missing)\n");
        }
        synchronized (NOTES) {
            for (Map.Entry<String, List<String>> note : NOTES.entrySet()) {
                text.append("native calls: ").append(note.getKey());
                for (int i = 0; i < note.getValue().size(); ++i) {
                    text.append(i == 0 ? ": " : ", ").append(note.getValue().get(i));
                }
                text.append('\n');
            }
        }
        PrintStream out = report != null ? report : System.err;
        out.print(text);
        out.flush();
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
                boolean skipped = false;
                for (StackTraceElement frame : thread.getStackTrace()) {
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
