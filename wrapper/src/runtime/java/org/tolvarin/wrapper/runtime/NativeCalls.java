package org.tolvarin.wrapper.runtime;

import java.io.FileInputStream;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.io.RandomAccessFile;
import java.nio.charset.Charset;
import java.nio.file.AccessDeniedException;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.BasicFileAttributes;
import java.nio.file.attribute.PosixFileAttributeView;
import java.time.Instant;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Optional;
import java.util.TreeMap;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicLongArray;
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
 * in its static initializer, and gets counters of its own: one array, in
 * which each wrapped method has a counter in each of {@link #STRIPES}
 * slots, a slot a row a cache line apart from the next; a wrapper adds one,
 * atomically, to its method's counter in the slot of its thread (by the
 * thread's id), so that threads count exactly and seldom share a line.
 * Classes of one name, origin and fingerprint (the same class file, in
 * several class loaders) are added up in the report; other versions of the
 * class (other fingerprints) are kept apart, numbered as they registered.
 *
 * <p>At exit the report goes to standard error, or to the file the tool as a
 * Java agent was told ({@code report=PATH}) or the system property
 * {@code tolvarin.report} names, in the form the file's name asks for
 * (text, JSON, CSV or an HTML page), written by this class's own writers:
 * it runs inside the user's program, so it depends on nothing. With time
 * a class's counters are twice as many, the second half in nanoseconds.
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
    /**
     * The system property that names the report's file, read at exit, for
     * classes wrapped at build time (the tool as a Java agent tells it
     * instead): its form follows the name (.json, .csv, .html, else text).
     */
    static final String REPORT_PROPERTY = "tolvarin.report";
    /** The report's file, when the tool as a Java agent was told one; else the property's, else standard error. */
    private static volatile String report;
    /** When the hook was set up (ms): the program's start where the VM does not tell it. */
    private static final long SET_UP = System.currentTimeMillis();
    /** What adds its notes once the counts are taken (the tool as a Java agent), or null. */
    private static volatile Runnable lateNotes;
    private static volatile boolean silent;
    private static volatile Boolean jfr;
    /**
     * Every registered class, by origin, class name and fingerprint: its methods,
     * when the first class of the key registered (its place among all of
     * them), and the counters of each class that registered under it: found
     * or made by the first class that registers through this copy, so that
     * nothing of it runs in a program without one.
     */
    private static Map<String, Object[]> registry;

    /** How many slots a class's counters have (a power of two): a thread counts into the one of its id. */
    static final int STRIPES = 16;
    /**
     * The longs before the first slot and after each slot's counters (two
     * cache lines), so that no slot shares a line with another or with the
     * array's length, which every count reads.
     */
    static final int PAD = 16;

    private NativeCalls() {}

    /**
     * The counters of a wrapped class, called once by its static
     * initializer: one per wrapped method, in the order of {@code methods},
     * the class's own. {@code origin} names the class's block of the report:
     * the jar or folder it was wrapped in, or at load time its module or
     * jar; a class wrapped into a named module is reported under the module
     * instead. {@code fingerprint} tells versions of a class apart: a hash
     * of its class file.
     *
     * @param origin      the report block's name, as the tool wrote it
     * @param owner       the class's binary name
     * @param fingerprint the fingerprint of its original class file
     * @param methods     its wrapped methods, each {@code name(descriptor)}, one a line
     * @return the class's counters
     */
    public static AtomicLongArray counters(String origin, String owner, String fingerprint, String methods) {
        return register(origin, owner, fingerprint, methods, 1);
    }

    /**
     * The counters of a class wrapped with time: as {@link #counters}, and
     * after them one per method more, of the nanoseconds spent in it.
     *
     * @param origin      the report block's name, as the tool wrote it
     * @param owner       the class's binary name
     * @param fingerprint the fingerprint of its original class file
     * @param methods     its wrapped methods, each {@code name(descriptor)}, one a line
     * @return the class's counters: calls, then time
     */
    public static AtomicLongArray timedCounters(String origin, String owner, String fingerprint, String methods) {
        return register(origin, owner, fingerprint, methods, 2);
    }

    /**
     * Counts a call of a class's i-th wrapped method, in the slot of the
     * calling thread.
     *
     * @param counters the class's counters
     * @param index    the method's index
     */
    public static void count(AtomicLongArray counters, int index) {
        counters.getAndIncrement(slot(counters) + index);
    }

    /**
     * Adds the time of a call of a class's method (wrapped with time), in
     * the slot of the calling thread.
     *
     * @param counters the class's counters
     * @param index    the method's time counter: the count of its methods + its index
     * @param nanos    how long the call took
     */
    public static void add(AtomicLongArray counters, int index, long nanos) {
        counters.getAndAdd(slot(counters) + index, nanos);
    }

    /** Where the calling thread's slot of a class's counters starts. */
    private static int slot(AtomicLongArray counters) {
        return PAD + ((int) Thread.currentThread().getId() & STRIPES - 1) * row(counters);
    }

    /** How many longs a slot of a class's counters takes: its counters and the padding after them. */
    private static int row(AtomicLongArray counters) {
        return (counters.length() - PAD) / STRIPES;
    }

    /** A counter's total over the slots. */
    private static long sum(AtomicLongArray counters, int index) {
        long sum = 0;
        for (int row = row(counters), at = PAD + index; at < counters.length(); at += row) {
            sum += counters.get(at);
        }
        return sum;
    }

    /** Registers a class's counters, `each` per method. */
    private static AtomicLongArray register(String origin, String owner, String fingerprint, String methods, int each) {
        int count = 1;
        // By indexOf, not a loop of charAt: this runs once per class, interpreted, and the JDK's search is compiled.
        for (int at = methods.indexOf('\n'); at >= 0; at = methods.indexOf('\n', at + 1)) ++count;
        AtomicLongArray counters = new AtomicLongArray(PAD + STRIPES * (count * each + PAD));
        String key = origin(origin) + "\n" + owner + "\n" + fingerprint;
        Map<String, Object[]> registry = registry();
        synchronized (registry) {
            Object[] entry = registry.get(key);
            if (entry == null) {
                entry = new Object[] {methods, new int[] {registry.size()}, counters};
            } else {
                entry = Arrays.copyOf(entry, entry.length + 1);
                entry[entry.length - 1] = counters;
            }
            registry.put(key, entry);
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
     * it also says so. The call is taken back from its counter. The class
     * and the method are looked up here, by the counters, so that no wrapper
     * carries their names.
     *
     * @param error    the error the VM threw
     * @param counters the class's counters
     * @param index    the wrapped method's index
     * @return the error to throw
     */
    public static UnsatisfiedLinkError unbound(UnsatisfiedLinkError error, AtomicLongArray counters, int index) {
        counters.getAndDecrement(PAD + index);
        String[] wrapped = wrapped(counters, index);
        String owner = wrapped[0], method = wrapped[1];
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

    /** The class whose counters these are and its index-th method, {@code name(descriptor)}, from the registry. */
    private static String[] wrapped(AtomicLongArray counters, int index) {
        Map<String, Object[]> registry = registry();
        synchronized (registry) {
            for (Map.Entry<String, Object[]> entry : registry.entrySet()) {
                for (int c = 2; c < entry.getValue().length; ++c) {
                    if (entry.getValue()[c] != counters) continue;
                    String[] key = entry.getKey().split("\n", -1);
                    return new String[] {key[1], ((String) entry.getValue()[0]).split("\n", -1)[index]};
                }
            }
        }
        throw new IllegalStateException("counters that no class registered");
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
     * Sets up the copy of the tool as a Java agent ({@link AgentAccess}),
     * before anything is wrapped: the jar's own class, on the boot class
     * path, in no named module; its report goes to the file {@code path},
     * nowhere for "none", or (null) where it goes without the agent.
     */
    static void atLoadTime(String path) {
        moduleKnown = true;
        silent = "none".equals(path);
        report = silent ? null : path;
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
     * ({@link AgentAccess}).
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

    /** The registry of every copy in the VM: found, or made with its holder and its report, the first time. */
    @SuppressWarnings("unchecked")
    private static Map<String, Object[]> registry() {
        synchronized (NAME) {  // an interned literal: the same lock for every copy in the VM
            if (registry != null) return registry;
            for (Thread thread : liveThreads()) {
                if (NAME.equals(thread.getName()) && thread.getUncaughtExceptionHandler() instanceof Map<?, ?>) {
                    return registry = (Map<String, Object[]>) thread.getUncaughtExceptionHandler();
                }
            }
            NativeCalls made = new NativeCalls();
            Thread holder = new Thread(rootGroup(), made, NAME);  // no lambda: their bootstrap costs start-up time
            holder.setDaemon(true);
            holder.setContextClassLoader(null);
            holder.setUncaughtExceptionHandler(made);
            holder.start();
            try {
                Runtime.getRuntime().addShutdownHook(new Thread(made, NAME + " report"));
            } catch (IllegalStateException e) {
                // The first wrapped class initialised while the VM exits: it runs, with no report.
            }
            return registry = made;
        }
    }


    @Override
    public void uncaughtException(Thread thread, Throwable error) {
        // The holder only parks.
    }

    /**
     * At exit, once the other shutdown hooks have ended (2 s at most): a
     * block per jar or module, of the methods called, each class's versions
     * apart, then the notes; in the form the report file's name asks for.
     * (In the thread that holds the registry: parks for good.)
     */
    @Override
    public void run() {
        if (NAME.equals(Thread.currentThread().getName())) {
            for (;;) LockSupport.park();  // the holder
        }
        if (silent) return;
        int running = awaitOtherHooks();
        String end = Instant.ofEpochMilli(System.currentTimeMillis()).toString(), start = started();
        List<String> notes = new ArrayList<String>();
        List<String[]> rows = rows(notes);
        if (running > 0) {
            notes.add("counted after waiting " + WAIT_MILLIS / 1000 + " s for " + running
                      + (running == 1 ? " thread" : " threads")
                      + " still running at exit (another shutdown hook's calls may be missing)");
        }
        Runnable late = lateNotes;
        if (late != null) late.run();
        synchronized (NOTES) {
            for (Map.Entry<String, List<String>> note : NOTES.entrySet()) {
                StringBuilder line = new StringBuilder(note.getKey());
                for (int i = 0; i < note.getValue().size(); ++i) line.append(i == 0 ? ": " : ", ").append(note.getValue().get(i));
                notes.add(line.toString());
            }
        }
        String path = report != null ? report : System.getProperty(REPORT_PROPERTY);
        if (path == null) {
            System.err.print(text(rows, notes));
            System.err.flush();
            return;
        }
        String name = path.toLowerCase(Locale.ROOT);
        boolean table = name.endsWith(".csv"), page = name.endsWith(".html") || name.endsWith(".htm");
        String body = name.endsWith(".json") ? json(rows, notes, start, end)
                    : table ? csv(rows) : page ? html(rows, notes, start, end) : null;
        if (table && !notes.isEmpty()) System.err.print(text(new ArrayList<String[]>(), notes));  // no place in it
        write(path, body != null ? body : text(rows, notes), body == null);
    }

    /**
     * The methods called, a row each ({origin, class, name, descriptor,
     * version, calls}): by origin and class, each class's versions in the
     * order they registered, each version's methods sorted. A method's calls
     * add up the counters of every class of its version. Adds a note for
     * each class with more than one version.
     */
    private List<String[]> rows(List<String> notes) {
        List<Map.Entry<String, Object[]>> entries;
        synchronized (this) {
            entries = new ArrayList<Map.Entry<String, Object[]>>(entrySet());
        }
        List<String[]> rows = new ArrayList<String[]>();
        for (int first = 0, end; first < entries.size(); first = end) {
            String key = entries.get(first).getKey(), from = key.substring(0, key.indexOf('\n'));
            String owner = key.substring(from.length() + 1, key.lastIndexOf('\n'));
            end = first + 1;
            while (end < entries.size() && entries.get(end).getKey().startsWith(from + "\n" + owner + "\n")) ++end;
            int before = rows.size();
            Object[][] versions = byRegistration(entries.subList(first, end));
            for (int v = 0; v < versions.length; ++v) addCalled(rows, from, owner, v + 1, versions[v]);
            if (rows.size() > before && versions.length > 1) {
                notes.add(versions.length + " versions of " + owner + " in " + from + ", counted apart");
            }
        }
        return rows;
    }

    /** A class's versions, by when they registered. */
    private static Object[][] byRegistration(List<Map.Entry<String, Object[]>> versions) {
        Object[][] ordered = new Object[versions.size()][];
        long[] registered = new long[ordered.length];
        for (int i = 0; i < ordered.length; ++i) {
            ordered[i] = versions.get(i).getValue();
            registered[i] = ((int[]) ordered[i][1])[0];
        }
        sortByKey(ordered, registered);
        return ordered;
    }

    /**
     * Sorts `items` by their `keys` (the same places), smallest first, equal
     * keys in their order; no comparator, since the hook is one class file.
     */
    private static void sortByKey(Object[] items, long[] keys) {
        for (int i = 1; i < items.length; ++i) {
            Object item = items[i];
            long key = keys[i];
            int at = i;
            for (; at > 0 && keys[at - 1] > key; --at) {
                items[at] = items[at - 1];
                keys[at] = keys[at - 1];
            }
            items[at] = item;
            keys[at] = key;
        }
    }

    /**
     * The rows of one version's methods that were called, sorted by name and
     * descriptor; with time (where a class of it was wrapped with time), the
     * nanoseconds spent in each, else null.
     */
    private static void addCalled(List<String[]> rows, String origin, String owner, int version, Object[] entry) {
        String[] methods = ((String) entry[0]).split("\n", -1);
        String[] called = new String[methods.length];
        int count = 0;
        for (int i = 0; i < methods.length; ++i) {
            long calls = 0, nanos = 0;
            boolean timed = false;
            for (int c = 2; c < entry.length; ++c) {
                AtomicLongArray counters = (AtomicLongArray) entry[c];
                boolean withTime = row(counters) - PAD > methods.length;
                calls += sum(counters, i);
                timed |= withTime;
                nanos += withTime ? sum(counters, methods.length + i) : 0;
            }
            if (calls > 0) called[count++] = methods[i] + "\n" + calls + "\n" + (timed ? String.valueOf(nanos) : "");
        }
        Arrays.sort(called, 0, count);
        for (int i = 0; i < count; ++i) {
            String[] parts = called[i].split("\n", -1);
            int descriptor = parts[0].indexOf('(');
            rows.add(new String[] {origin, owner, parts[0].substring(0, descriptor), parts[0].substring(descriptor),
                                   String.valueOf(version), parts[1], parts[2].isEmpty() ? null : parts[2]});
        }
    }

    /** When the program started: the process's start (Java 9 and later), else when the hook was set up. */
    private static String started() {
        try {
            Class<?> handle = Class.forName("java.lang.ProcessHandle");
            Class<?> info = Class.forName("java.lang.ProcessHandle$Info");
            Object facts = handle.getMethod("info").invoke(handle.getMethod("current").invoke(null));
            Optional<?> start = (Optional<?>) info.getMethod("startInstant").invoke(facts);
            if (start.isPresent()) return start.get().toString();
        } catch (ReflectiveOperationException | RuntimeException e) {
            // Java 8: below.
        }
        return Instant.ofEpochMilli(SET_UP).toString();
    }

    /** The report as text: a block per origin, then the notes. */
    static String text(List<String[]> rows, List<String> notes) {
        StringBuilder text = new StringBuilder();
        String origin = null;
        for (String[] row : rows) {
            if (!row[0].equals(origin)) text.append("native calls in ").append(origin = row[0]).append(":\n");
            text.append("  ").append(row[1]).append('.').append(row[2]).append(row[3]).append(": ").append(row[5]);
            if (row[6] != null) text.append(", ").append(millis(row[6], "1")).append(" in all, ").append(millis(row[6], row[5])).append(" a call");
            text.append(row[4].equals("1") ? "" : " (version " + row[4] + ")").append('\n');
        }
        for (String note : notes) text.append("native calls: ").append(note).append('\n');
        return text.toString();
    }

    /** A timed row's nanoseconds a call, rounded down. */
    private static long meanNanos(String[] row) {
        return Long.parseLong(row[6]) / Long.parseLong(row[5]);
    }

    /** Nanoseconds divided by a count, as milliseconds with three decimals. */
    private static String millis(String nanos, String by) {
        return String.format(Locale.ROOT, "%.3f ms", Long.parseLong(nanos) / 1e6 / Long.parseLong(by));
    }

    /** The report as JSON (docs/report.schema.json): the VM, the times, the blocks by origin, the notes. */
    static String json(List<String[]> rows, List<String> notes, String start, String end) {
        StringBuilder json = new StringBuilder("{\n  \"format\": 1,\n  \"vm\": {\"release\": ");
        quoted(json, System.getProperty("java.version")).append(", \"vendor\": ");
        quoted(json, System.getProperty("java.vendor")).append(", \"processor\": ");
        quoted(json, System.getProperty("os.arch")).append("},\n  \"start\": ");
        quoted(json, start).append(",\n  \"end\": ");
        quoted(json, end).append(",\n  \"blocks\": [");
        String origin = null;
        for (String[] row : rows) {
            if (!row[0].equals(origin)) {
                json.append(origin == null ? "\n" : "\n    ]},\n").append("    {\"origin\": ");
                quoted(json, origin = row[0]).append(", \"natives\": [\n");
            } else {
                json.append(",\n");
            }
            quoted(json.append("      {\"class\": "), row[1]).append(", \"name\": ");
            quoted(json, row[2]).append(", \"descriptor\": ");
            quoted(json, row[3]).append(", \"version\": ").append(row[4]).append(", \"calls\": ").append(row[5]);
            if (row[6] != null) {
                json.append(", \"nanos\": ").append(row[6]).append(", \"meanNanos\": ").append(meanNanos(row));
            }
            json.append('}');
        }
        json.append(origin == null ? "],\n  \"notes\": [" : "\n    ]}\n  ],\n  \"notes\": [");
        for (int i = 0; i < notes.size(); ++i) quoted(json.append(i == 0 ? "\n    " : ",\n    "), notes.get(i));
        return json.append(notes.isEmpty() ? "]\n}\n" : "\n  ]\n}\n").toString();
    }

    /** A JSON string (RFC 8259): quotes, backslashes and control characters escaped. */
    private static StringBuilder quoted(StringBuilder json, String text) {
        if (text == null) return json.append("null");
        json.append('"');
        for (int i = 0; i < text.length(); ++i) {
            char c = text.charAt(i);
            if (c == '"' || c == '\\') {
                json.append('\\').append(c);
            } else if (c < 0x20) {
                json.append(String.format("\\u%04x", (int) c));
            } else {
                json.append(c);
            }
        }
        return json.append('"');
    }

    /** The report as CSV (RFC 4180): a header, then a row per method called; the time's columns empty without time. */
    static String csv(List<String[]> rows) {
        StringBuilder csv = new StringBuilder("origin,class,method,descriptor,version,calls,nanos,mean_nanos\r\n");
        for (String[] row : rows) {
            String[] fields = {row[0], row[1], row[2], row[3], row[4], row[5], row[6] == null ? "" : row[6],
                               row[6] == null ? "" : String.valueOf(meanNanos(row))};
            for (int i = 0; i < fields.length; ++i) {
                String field = fields[i];
                boolean quote = field.indexOf('"') >= 0 || field.indexOf(',') >= 0 || field.indexOf('\n') >= 0
                                || field.indexOf('\r') >= 0;
                csv.append(i == 0 ? "" : ",").append(quote ? '"' + field.replace("\"", "\"\"") + '"' : field);
            }
            csv.append("\r\n");
        }
        return csv.toString();
    }

    /**
     * The report as one HTML page with nothing from elsewhere: the busiest
     * natives as bars, the table (sorted by a click on a column's head, by
     * the page's own script), the notes.
     */
    static String html(List<String[]> rows, List<String> notes, String start, String end) {
        StringBuilder html = new StringBuilder("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            + "<title>Native calls</title>\n<style>\nbody{font-family:sans-serif;margin:2em}"
            + "table{border-collapse:collapse}th,td{padding:.2em .6em;border-bottom:1px solid #ccc;text-align:left}"
            + "th{cursor:pointer;background:#eee}td.n{text-align:right}.bar{background:#4a7bd0;height:1em}"
            + ".busiest td{border:none}\n</style>\n</head>\n<body>\n<h1>Native calls</h1>\n<p>");
        escaped(html, "Java " + System.getProperty("java.version") + " (" + System.getProperty("java.vendor") + ", "
                      + System.getProperty("os.arch") + "), " + start + " to " + end).append("</p>\n");
        boolean timed = false;
        for (String[] row : rows) timed |= row[6] != null;
        busiest(html, rows, 5, "Called most");
        if (timed) busiest(html, rows, 6, "Most time spent");
        html.append("<h2>Every native called</h2>\n<table id=\"calls\">\n<thead><tr><th>Origin</th><th>Class</th>"
                    + "<th>Method</th><th>Descriptor</th><th>Version</th><th>Calls</th>"
                    + (timed ? "<th>Time (ms)</th><th>Mean (ms)</th>" : "") + "</tr></thead>\n<tbody>\n");
        for (String[] row : rows) {
            html.append("<tr>");
            for (int i = 0; i < 6; ++i) escaped(html.append(i >= 4 ? "<td class=\"n\">" : "<td>"), row[i]).append("</td>");
            if (timed) {
                for (String by : new String[] {"1", row[5]}) {
                    html.append("<td class=\"n\">").append(row[6] == null ? "" : millis(row[6], by).replace(" ms", "")).append("</td>");
                }
            }
            html.append("</tr>\n");
        }
        html.append("</tbody>\n</table>\n");
        if (!notes.isEmpty()) html.append("<h2>Notes</h2>\n<ul>\n");
        for (String note : notes) escaped(html.append("<li>"), note).append("</li>\n");
        if (!notes.isEmpty()) html.append("</ul>\n");
        return html.append("<script>\n" + SORTER + "</script>\n</body>\n</html>\n").toString();
    }

    /** The table's sorting: a click on a column's head sorts by it, numbers as numbers, again to reverse. */
    private static final String SORTER = "document.querySelectorAll('#calls th').forEach(function (head, column) {\n"
        + "  head.addEventListener('click', function () {\n"
        + "    var body = document.querySelector('#calls tbody'), rows = Array.prototype.slice.call(body.rows);\n"
        + "    var down = head.dataset.down !== 'true';\n"
        + "    rows.sort(function (a, b) {\n"
        + "      var x = a.cells[column].textContent, y = b.cells[column].textContent;\n"
        + "      var order = column >= 4 ? x - y : x.localeCompare(y);\n"
        + "      return down ? -order : order;\n"
        + "    });\n"
        + "    head.dataset.down = down;\n"
        + "    rows.forEach(function (row) { body.appendChild(row); });\n"
        + "  });\n"
        + "});\n";

    /** Bars of the ten natives with the most of a column (calls, or time), as wide as their share of the most. */
    private static void busiest(StringBuilder html, List<String[]> rows, int column, String head) {
        if (rows.isEmpty()) return;
        String[][] sorted = rows.toArray(new String[0][]);
        long[] less = new long[sorted.length];  // most first
        for (int i = 0; i < sorted.length; ++i) less[i] = -amount(sorted[i], column);
        sortByKey(sorted, less);
        long most = Math.max(1, amount(sorted[0], column));
        html.append("<h2>").append(head).append("</h2>\n<table class=\"busiest\">\n");
        for (int i = 0; i < Math.min(10, sorted.length); ++i) {
            long width = Math.max(1, amount(sorted[i], column) * 400 / most);
            escaped(html.append("<tr><td>"), sorted[i][1] + "." + sorted[i][2] + sorted[i][3]).append("</td><td>")
                .append("<div class=\"bar\" style=\"width:").append(width).append("px\"></div></td><td class=\"n\">")
                .append(column == 5 ? sorted[i][5] : millis(amount(sorted[i], column) + "", "1")).append("</td></tr>\n");
        }
        html.append("</table>\n");
    }

    private static long amount(String[] row, int column) {
        return row[column] == null ? 0 : Long.parseLong(row[column]);
    }

    /** Text in HTML: &amp;, &lt;, &gt; and quotes escaped. */
    private static StringBuilder escaped(StringBuilder html, String text) {
        for (int i = 0; i < text.length(); ++i) {
            char c = text.charAt(i);
            html.append(c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;"
                        : c == '\'' ? "&#39;" : String.valueOf(c));
        }
        return html;
    }

    /**
     * Writes the report to `path`: what is not a regular file (a terminal, a
     * pipe, a FIFO, a device, every path under /dev and /proc, such as
     * /dev/stdout) at its end, as the program's own output is (a FIFO opened
     * for reading too, which never waits for a reader); a regular file whole,
     * into a new file beside it that then replaces it, with its permissions.
     * The text form in the platform's encoding, the others in UTF-8. What
     * could not be written is said on standard error.
     */
    static void write(String path, String body, boolean text) {
        byte[] bytes = body.getBytes(text ? Charset.defaultCharset() : Charset.forName("UTF-8"));
        Path temporary = null;
        try {
            Path given = Paths.get(path).toAbsolutePath().normalize();
            boolean exists = Files.exists(given);
            if (atItsEnd(given)) {
                OutputStream out = exists && Files.readAttributes(given, BasicFileAttributes.class).isOther()
                    ? new FileOutputStream(new RandomAccessFile(given.toFile(), "rw").getFD())
                    : new FileOutputStream(given.toFile(), true);
                try {
                    out.write(bytes);
                } finally {
                    out.close();
                }
                return;
            }
            Path file = exists ? given.toRealPath() : given;
            temporary = beside(file);
            Files.write(temporary, bytes);
            if (exists && Files.getFileAttributeView(file, PosixFileAttributeView.class) != null) {
                Files.setPosixFilePermissions(temporary, Files.getPosixFilePermissions(file));
            }
            Files.move(temporary, file, StandardCopyOption.ATOMIC_MOVE, StandardCopyOption.REPLACE_EXISTING);
        } catch (IOException | RuntimeException e) {
            try {
                if (temporary != null) Files.deleteIfExists(temporary);
            } catch (IOException ignored) {
                // Said below.
            }
            System.err.println("NativeWrapper: report=" + path + ": not written (" + reason(e) + ")");
        }
    }

    /**
     * Whether a report goes at the end of what `given` (absolute) holds: it
     * is not a regular file, or it lies under /dev or /proc. Else it is a
     * regular file's, replaced whole.
     */
    private static boolean atItsEnd(Path given) {
        return given.startsWith("/dev") || given.startsWith("/proc") || Files.exists(given) && !Files.isRegularFile(given);
    }

    /**
     * Whether a report could be written to `path`, for the tool as a Java
     * agent at its start: where a regular file goes, a new file must be
     * creatable beside it (made and removed now).
     */
    static void checkWritable(String path) throws IOException {
        Path given = Paths.get(path).toAbsolutePath().normalize();
        if (!atItsEnd(given)) Files.delete(beside(Files.exists(given) ? given.toRealPath() : given));
    }

    /** A new, empty file beside `file`, named after it: .NAME.<random>.tmp. */
    static Path beside(Path file) throws IOException {
        for (int n = 0;; ++n) {
            Path temporary = file.resolveSibling("." + file.getFileName() + "." + Long.toHexString(System.nanoTime()) + ".tmp");
            try {
                return Files.write(temporary, new byte[0], StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE);
            } catch (FileAlreadyExistsException e) {
                if (n == 100) throw e;
            }
        }
    }

    /** What went wrong: the system's reason, without the file. */
    static String reason(Exception e) {
        if (e instanceof FileSystemException && ((FileSystemException) e).getReason() != null) {
            return ((FileSystemException) e).getReason();
        }
        if (e instanceof NoSuchFileException) return "No such file or directory";
        if (e instanceof AccessDeniedException) return "Permission denied";
        String why = String.valueOf(e.getMessage());
        int reason = why.lastIndexOf(" (");  // FileOutputStream's: "PATH (reason)"
        return reason >= 0 && why.endsWith(")") ? why.substring(reason + 2, why.length() - 1) : why;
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
