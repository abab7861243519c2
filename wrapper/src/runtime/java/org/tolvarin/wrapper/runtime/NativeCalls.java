package org.tolvarin.wrapper.runtime;

import java.io.FileInputStream;
import java.io.IOException;
import java.lang.invoke.MethodHandle;
import java.lang.invoke.MethodHandleProxies;
import java.lang.invoke.MethodHandles;
import java.lang.invoke.MethodType;
import java.lang.ref.Reference;
import java.lang.ref.WeakReference;
import java.lang.reflect.Method;
import java.net.URL;
import java.net.URLClassLoader;
import java.security.AccessController;
import java.security.PrivilegedAction;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.Iterator;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Optional;
import java.util.concurrent.ArrayBlockingQueue;
import java.util.concurrent.BlockingQueue;
import java.util.concurrent.ForkJoinPool;
import java.util.concurrent.atomic.AtomicLongArray;

/**
 * The hook of the wrappers: what they call, and what collects their counts.
 * The tool writes this class into each output, moved into a package of the
 * wrapped classes, named {@code zorvek_lumtrax_NativeCalls} there and
 * written at the class file version of the classes it serves, so that a
 * module has it in a package of its own, two wrapped jars never share a
 * package, and a jar built for Java 8 still runs there: it uses nothing newer
 * than Java 8, and what later releases add (modules, the process's
 * arguments) only where the VM has it. It collects; {@link NativeCallsReport}
 * writes what it collected.
 *
 * <p>Every copy of it in the VM (one per wrapped jar and class loader) counts
 * into one registry: the first copy makes the registry and parks a daemon
 * thread named {@value #NAME} that holds it (as the thread's
 * uncaught-exception handler, seen by the other copies as a
 * {@code java.util.Map}, a class all of them share, and locked by each of
 * them). Its keys are lists of origin, class name and fingerprint; each
 * entry is a map of named parts ({@link #ORIGIN}, {@link #CLASS}, ...), so
 * that no name is ever joined with another by a character a name may hold.
 * A wrapped class registers once, in its static initializer, and gets
 * counters of its own: one array, in which each wrapped method has a counter
 * in each of {@link #STRIPES} slots and in each slot's shared partner after
 * them, a slot a row two cache lines apart from the next. A thread counts in
 * the slot of its id: the first thread that counts there owns it (its id in
 * the slot's padding) and adds with a plain read and an ordered store, no
 * atomic, since no other thread writes there; every other thread whose id
 * falls there adds atomically in the slot's partner, as every thread did
 * before. Ids are never reused, so once a slot's owner has ended, one of
 * those threads takes the slot over, seen ended through a table of the
 * owners' threads in the registry (of no class, as the other marks). So
 * threads count exactly, seldom share a line, and the common call pays no
 * atomic instruction, in a program that keeps starting threads too. With
 * time, a slot also holds each method's nanoseconds, its longest call and
 * its calls by length, in log-2 buckets.
 * Classes of one name, origin and fingerprint (the same class file, in
 * several class loaders) are added up in the report; other versions of the
 * class (other fingerprints) are kept apart, numbered as they registered.
 *
 * <p>Registering uses only classes that the tool as a Java agent has loaded
 * and initialized before it wraps anything (maps, lists, arrays, the
 * counters), so that the static initializer of a wrapped class of the JDK
 * never reaches back into a class whose initialization it is part of.
 */
public final class NativeCalls extends LinkedHashMap<List<String>, Map<String, Object>>
    implements Thread.UncaughtExceptionHandler, Runnable {
    private static final long serialVersionUID = 1L;
    /**
     * The holder thread's name, with the registry's layout in it, so that a
     * copy of another layout keeps a registry of its own.
     */
    static final String NAME = "tolvarin native calls, registry 3";

    /** An entry's part: the report block's name, a String. */
    static final String ORIGIN = "origin";
    /** An entry's part: the class's binary name, a String. */
    static final String CLASS = "class";
    /** An entry's part: the fingerprint of the class file, a String. */
    static final String FINGERPRINT = "fingerprint";
    /** An entry's part: the wrapped natives' names, a String[], in the order of their indices. */
    static final String NAMES = "names";
    /** An entry's part: their descriptors, a String[] in the same order. */
    static final String DESCRIPTORS = "descriptors";
    /** An entry's part: when the first class of the key registered, among all, an Integer. */
    static final String ORDER = "order";
    /** An entry's part: the counters of each class that registered under the key, a List of AtomicLongArray. */
    static final String COUNTERS = "counters";
    /**
     * An entry's part, of a JDK image's own classes only: their counters as
     * the hook in java.base keeps them, a long[] of {@link #PAD} longs, then
     * {@link #STRIPES} slots, each a counter per native and PAD longs (no
     * partners, no owners: its hook adds atomically).
     */
    static final String PLAIN_COUNTERS = "plain counters";
    /**
     * An entry's part, of no class: a Runnable that registers the classes of
     * a JDK image that registered with its hook since it last ran. Each
     * report runs it first, off the call path.
     */
    static final String ADOPTS = "adopts";
    /** The registry's key of that entry. */
    static final List<String> JDK_CLASSES = Arrays.asList("", "", "classes of the JDK image");
    /**
     * The registry's key of the entry, of no class, that names the copy that
     * writes the report where another copy made the registry (the tool as a
     * Java agent in a JDK image): its part {@link #WRITES}, a Runnable that
     * writes its last report. Without it the registry's maker writes it.
     */
    static final List<String> WRITER = Arrays.asList("", "", "writer of the report");
    /** That entry's part. */
    static final String WRITES = "writes";
    /** The registry's key that says the periodic event is set up in this VM: of no class, so no report shows it. */
    static final List<String> PERIODIC_EVENT = Arrays.asList("", "", "periodic event");
    /**
     * The registry's key that says the tool as a Java agent registered the
     * prefix itself (the native agent was not loaded), so that every copy's
     * wrappers know their natives bind: of no class, as the one above.
     */
    static final List<String> JAVA_AGENT_PREFIX = Arrays.asList("", "", "prefix of the Java agent");

    /**
     * The registry's key of the table of owners: the thread of each id that
     * owns a slot (a WeakReference, under {@link #THREADS}), locked by itself.
     * Of no class, as the ones above.
     */
    static final List<String> OWNERS = Arrays.asList("", "", "owners of slots");
    /** The table of owners' part: a Map of Long thread ids to a Reference of their Thread. */
    static final String THREADS = "threads";
    /**
     * A thread that counts in a slot's partner checks whether the slot's
     * owner has ended when the partner's count of the method crosses a
     * multiple of CHECK + 1: rarely, and the same in every run.
     */
    static final long CHECK = 1023;
    /** The least size of the table of owners at which it drops the threads that are gone. */
    static final int SWEEP = 256;

    /** How many slots a class's counters have (a power of two): a thread counts into the one of its id. */
    static final int STRIPES = 16;
    /**
     * The longs before the first slot and after each slot's counters (two
     * cache lines), so that no slot shares a line with another or with the
     * array's length, which every count reads.
     */
    static final int PAD = 16;
    /**
     * The buckets of a timed method's calls by length: bucket b holds the
     * calls of 2^b ns to 2^(b+1) ns (bucket 0 from 0 ns), the last every
     * longer one.
     */
    static final int BUCKETS = 32;
    /** The longs of a timed method in a slot: calls, nanoseconds, the longest call, the buckets. */
    static final int TIMED = 3 + BUCKETS;

    /** This copy's named module, or null; looked up at the first call that needs it. */
    private static volatile String module;
    private static volatile boolean moduleKnown;
    private static volatile Boolean jfr;
    /**
     * The registry: found or made by the first class that registers through
     * this copy, so that nothing of it runs in a program without one.
     */
    private static Map<List<String>, Map<String, Object>> registry;
    /** The table of owners, found in the registry by the first class that registers through this copy. */
    private static volatile Map<Long, Reference<Thread>> owners;
    /** The table's size at which this copy next drops the threads that are gone, under the table's lock. */
    private static int sweepAt = SWEEP;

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
     * @param methods     its wrapped methods: name, descriptor, name, ..., each field escaped and ended by a line end
     * @return the class's counters
     */
    public static AtomicLongArray counters(String origin, String owner, String fingerprint, String methods) {
        return register(origin, owner, fingerprint, methods, false);
    }

    /**
     * The counters of a class wrapped with time: as {@link #counters}, and
     * in each slot after the calls each method's nanoseconds, its longest
     * call and its {@link #BUCKETS} buckets of calls by length.
     *
     * @param origin      the report block's name, as the tool wrote it
     * @param owner       the class's binary name
     * @param fingerprint the fingerprint of its original class file
     * @param methods     its wrapped methods, as for {@link #counters}
     * @return the class's counters: calls, then time
     */
    public static AtomicLongArray timedCounters(String origin, String owner, String fingerprint, String methods) {
        return register(origin, owner, fingerprint, methods, true);
    }

    /**
     * Counts a call of a class's i-th wrapped method, in the slot of the
     * calling thread.
     *
     * @param counters the class's counters
     * @param index    the method's index
     */
    public static void count(AtomicLongArray counters, int index) {
        int row = row(counters), slot = slot(row);
        if (owns(counters, slot, row)) {
            counters.lazySet(slot + index, counters.get(slot + index) + 1);
        } else if ((counters.getAndIncrement(slot + shared(row) + index) & CHECK) == CHECK) {
            takeOverIfEnded(counters, slot + row - PAD);
        }
    }

    /**
     * Adds the time of a call of a class's method (wrapped with time), in
     * the slot of the calling thread: to its nanoseconds, its longest call
     * and its bucket.
     *
     * @param counters the class's counters
     * @param index    the method's nanoseconds counter: the count of its methods + its index
     * @param nanos    how long the call took
     */
    public static void add(AtomicLongArray counters, int index, long nanos) {
        int row = row(counters), slot = slot(row), natives = (row - PAD) / TIMED, method = index - natives;
        int longest = 2 * natives + method, bucket = 3 * natives + method * BUCKETS + bucket(nanos);
        if (owns(counters, slot, row)) {
            counters.lazySet(slot + index, counters.get(slot + index) + nanos);
            if (nanos > counters.get(slot + longest)) counters.lazySet(slot + longest, nanos);
            counters.lazySet(slot + bucket, counters.get(slot + bucket) + 1);
            return;
        }
        slot += shared(row);
        counters.getAndAdd(slot + index, nanos);
        for (long most = counters.get(slot + longest); nanos > most; most = counters.get(slot + longest)) {
            if (counters.compareAndSet(slot + longest, most, nanos)) break;
        }
        counters.getAndIncrement(slot + bucket);
    }

    /** The bucket of a call of this length. */
    static int bucket(long nanos) {
        return nanos <= 1 ? 0 : Math.min(BUCKETS - 1, 63 - Long.numberOfLeadingZeros(nanos));
    }

    /** Where the calling thread's slot of a class's counters starts, its rows `row` longs long. */
    private static int slot(int row) {
        return PAD + ((int) Thread.currentThread().getId() & STRIPES - 1) * row;
    }

    /** How far a slot's shared partner lies after it: the partners follow the slots, in their order. */
    private static int shared(int row) {
        return STRIPES * row;
    }

    /**
     * Whether the calling thread owns the slot at `slot`: it does where its
     * id is in the slot's first long of padding, or where none is yet and it
     * puts its own there first. A slot passes from its owner only once the
     * owner has ended ({@link #takeOverIfEnded}), so an owner never sees its
     * slot go; the others that fall there count in its partner.
     */
    private static boolean owns(AtomicLongArray counters, int slot, int row) {
        long me = Thread.currentThread().getId();
        int at = slot + row - PAD;
        long owner = counters.get(at);
        return owner == me || owner == 0 && ownerFrom(counters, at, 0);
    }

    /**
     * The calling thread's slot, if the owner in it (its id at `at`) has
     * ended: seen from a thread that counts in the slot's partner, every
     * {@code CHECK + 1}-th call there. Ended is {@code isAlive()} false,
     * which makes every write of the ended thread visible here (a thread's
     * end synchronizes with whoever sees it ended), so the new owner goes on
     * from its counts with plain reads; or the owner missing from the table
     * of owners, where a thread is put before it takes a slot and from which
     * it goes only once ended, or its reference cleared, which a thread
     * that can still run never is. isAlive is called with no lock held: on some
     * releases (11 among them) it is a native that a JDK image may
     * wrap, whose count may come back here (once: the next check is CHECK
     * calls away).
     */
    private static void takeOverIfEnded(AtomicLongArray counters, int at) {
        long owner = counters.get(at);
        Map<Long, Reference<Thread>> owners = owners();
        Thread thread;
        synchronized (owners) {
            Reference<Thread> known = owners.get(Long.valueOf(owner));
            thread = known == null ? null : known.get();
        }
        if (thread != null && thread.isAlive()) return;
        if (ownerFrom(counters, at, owner)) {
            synchronized (owners) {
                owners.remove(Long.valueOf(owner));  // its slots elsewhere pass on as it is missing
            }
        }
    }

    /**
     * Whether the calling thread took the slot whose owner's id is at `at`
     * from `owner` (none, 0, or one that ended): put in the table of owners
     * first, so that no thread that counts in the slot's partner finds the
     * owner missing while it lives. The table's lock is of the call path:
     * held only around the table's own few steps (a map, boxed ids, weak
     * references: the JDK's, initialized before any wrapper runs), never
     * while a class initializes or a wrapped native runs, so no call waits
     * there on a class's initialization or comes back to it.
     */
    private static boolean ownerFrom(AtomicLongArray counters, int at, long owner) {
        Thread me = Thread.currentThread();
        Map<Long, Reference<Thread>> owners = owners();
        synchronized (owners) {
            Long id = Long.valueOf(me.getId());
            Reference<Thread> known = owners.get(id);
            if (known == null || known.get() != me) {
                if (owners.size() >= sweepAt) sweep(owners);
                owners.put(id, new WeakReference<Thread>(me));
            }
        }
        return counters.compareAndSet(at, owner, me.getId());
    }

    /**
     * Drops the threads of the table of owners that are gone (their
     * references cleared), and sets when to look again: at twice the
     * size it leaves, so that a program that starts threads without end
     * keeps a table of the threads it holds, at a constant cost per thread.
     * By the references alone, no isAlive (see above), and under the lock.
     */
    private static void sweep(Map<Long, Reference<Thread>> owners) {
        for (Iterator<Reference<Thread>> all = owners.values().iterator(); all.hasNext();) {
            if (all.next().get() == null) all.remove();
        }
        sweepAt = Math.max(SWEEP, 2 * owners.size());
    }

    /** The table of owners of every copy in the VM, in the registry, of no class; found once by this copy. */
    @SuppressWarnings("unchecked")
    static Map<Long, Reference<Thread>> owners() {
        Map<Long, Reference<Thread>> known = owners;
        if (known != null) return known;
        Map<List<String>, Map<String, Object>> registry = registry();
        synchronized (registry) {
            claim(OWNERS);
            Map<String, Object> entry = registry.get(OWNERS);
            known = (Map<Long, Reference<Thread>>) entry.get(THREADS);
            if (known == null) {
                known = new HashMap<Long, Reference<Thread>>();
                entry.put(THREADS, known);
            }
            // What the table's steps use (the small Longs' cache, the map's iterator) loaded and
            // initialized now, not on the call path, where loading a class runs the program's agents.
            Long.valueOf(0);
            synchronized (known) {
                sweep(known);
            }
            return owners = known;
        }
    }

    /** How many longs a slot of a class's counters takes: its counters and the padding after them. */
    static int row(AtomicLongArray counters) {
        return (counters.length() - PAD) / (2 * STRIPES);
    }

    /** The id of the owner of a class's slot of that number, 0 where none is yet. */
    static long owner(AtomicLongArray counters, int stripe) {
        int row = row(counters);
        return counters.get(PAD + stripe * row + row - PAD);
    }

    /** Registers a class's counters. */
    private static AtomicLongArray register(String origin, String owner, String fingerprint, String methods,
                                            boolean timed) {
        String[] fields = fields(methods);
        int natives = fields.length / 2;
        String[] names = new String[natives], descriptors = new String[natives];
        for (int i = 0; i < natives; ++i) {
            names[i] = fields[2 * i];
            descriptors[i] = fields[2 * i + 1];
        }
        AtomicLongArray counters = new AtomicLongArray(PAD + 2 * STRIPES * (natives * (timed ? TIMED : 1) + PAD));
        owners();  // now, in the class's initializer, not on its first call
        String from = origin(origin);
        List<String> key = Arrays.asList(from, owner, fingerprint);
        Map<List<String>, Map<String, Object>> registry = registry();
        synchronized (registry) {
            Map<String, Object> entry = registry.get(key);
            if (entry == null) {
                entry = new HashMap<String, Object>();
                entry.put(ORIGIN, from);
                entry.put(CLASS, owner);
                entry.put(FINGERPRINT, fingerprint);
                entry.put(NAMES, names);
                entry.put(DESCRIPTORS, descriptors);
                entry.put(ORDER, Integer.valueOf(registry.size()));
                entry.put(COUNTERS, new ArrayList<AtomicLongArray>());
                registry.put(key, entry);
            }
            @SuppressWarnings("unchecked")
            List<AtomicLongArray> all = (List<AtomicLongArray>) entry.get(COUNTERS);
            all.add(counters);
        }
        return counters;
    }

    /**
     * The fields of a list of methods as the tool writes it: each ended by a
     * line end, a backslash and a line end in it escaped as \\ and \n (a
     * class file's names may hold either). By indexOf, not a loop of
     * charAt: this runs once per class, interpreted, and the JDK's search is
     * compiled.
     */
    static String[] fields(String methods) {
        List<String> fields = new ArrayList<String>();
        for (int start = 0, end; start < methods.length(); start = end + 1) {
            end = methods.indexOf('\n', start);
            if (end < 0) end = methods.length();
            String field = methods.substring(start, end);
            fields.add(field.indexOf('\\') < 0 ? field : unescaped(field));
        }
        return fields.toArray(new String[0]);
    }

    private static String unescaped(String field) {
        StringBuilder text = new StringBuilder(field.length());
        for (int i = 0; i < field.length(); ++i) {
            char c = field.charAt(i);
            if (c == '\\' && i + 1 < field.length()) c = field.charAt(++i) == 'n' ? '\n' : field.charAt(i);
            text.append(c);
        }
        return text.toString();
    }

    /**
     * Whether the wrappers record Flight Recorder events (made with --jfr):
     * where the VM has the jdk.jfr module, which a named module is then made
     * to read; elsewhere (Java 8, a java.base image) they make none. Where
     * they do, the periodic event of the counts is set up too, once per VM.
     *
     * @return whether the VM has Flight Recorder
     */
    public static boolean jfr() {
        Boolean known = jfr;
        if (known == null) {
            jfr = known = Boolean.TRUE.equals(reads("jdk.jfr"));
            if (known) periodicEvent();
        }
        return known;
    }

    /**
     * Whether the VM has a module of the boot layer of that name, which this
     * copy's named module, if it is in one, is then made to read, so that a
     * class of this copy that names its types may load: null where the VM
     * has no modules (Java 8).
     */
    static Boolean reads(String name) {
        Class<?> moduleClass;
        try {
            moduleClass = Class.forName("java.lang.Module");
        } catch (ClassNotFoundException e) {
            return null;
        }
        try {
            Class<?> layerClass = Class.forName("java.lang.ModuleLayer");
            Object boot = layerClass.getMethod("boot").invoke(null);
            Optional<?> found = (Optional<?>) layerClass.getMethod("findModule", String.class).invoke(boot, name);
            if (!found.isPresent()) return false;
            Object self = Class.class.getMethod("getModule").invoke(NativeCalls.class);
            if ((Boolean) moduleClass.getMethod("isNamed").invoke(self)) {
                moduleClass.getMethod("addReads", moduleClass).invoke(self, found.get());
            }
            return true;
        } catch (ReflectiveOperationException | RuntimeException e) {
            return false;
        }
    }

    /**
     * The periodic event of the counts (tolvarin.NativeCallStatistics), once
     * per VM, by the first copy made with jfr (it reports every copy's
     * natives): its class, beside this one, is told to register it with the
     * recorder. Never on a wrapper's call path.
     */
    private static void periodicEvent() {
        if (!claim(PERIODIC_EVENT)) return;
        try {
            // The event of the registry's maker, which keeps no loader of the program's alive, if it has one.
            Class<?> statistics;
            try {
                statistics = statisticsBeside(registry().getClass());
            } catch (ClassNotFoundException e) {
                statistics = statisticsBeside(NativeCalls.class);
            }
            Method register = statistics.getDeclaredMethod("register");
            register.setAccessible(true);  // of another copy's package, where it is the maker's
            register.invoke(null);
        } catch (ReflectiveOperationException | RuntimeException | LinkageError e) {
            NativeCallsReport.note("jfr: no periodic event tolvarin.NativeCallStatistics", String.valueOf(e));
        }
    }

    /** The periodic event's class beside a copy of the hook, initialized. */
    private static Class<?> statisticsBeside(Class<?> hook) throws ClassNotFoundException {
        String name = hook.getName();
        return Class.forName(name.substring(0, name.length() - PARTS[0].length()) + "NativeCallStatistics", true,
                             hook.getClassLoader());
    }

    /**
     * Whether this is the first claim of `key` in the VM: an entry of the
     * registry of no class (its origin and class empty, as the report
     * skips), so that every copy sees it.
     */
    static boolean claim(List<String> key) {
        return claim(key, null, null);
    }

    /** As {@link #claim(List)}, the entry with one more part, `part` (unless null). */
    private static boolean claim(List<String> key, String part, Object value) {
        Map<List<String>, Map<String, Object>> registry = registry();
        synchronized (registry) {
            if (registry.containsKey(key)) return false;
            Map<String, Object> entry = noClass(key, registry.size());
            if (part != null) entry.put(part, value);
            registry.put(key, entry);
            return true;
        }
    }

    /** An entry of the registry of no class, under `key`, the `order`-th: its origin and class empty, as the report skips. */
    static Map<String, Object> noClass(List<String> key, int order) {
        Map<String, Object> entry = new HashMap<String, Object>();
        entry.put(ORIGIN, "");
        entry.put(CLASS, "");
        entry.put(FINGERPRINT, key.get(2));
        entry.put(NAMES, new String[0]);
        entry.put(DESCRIPTORS, new String[0]);
        entry.put(ORDER, Integer.valueOf(order));
        entry.put(COUNTERS, new ArrayList<AtomicLongArray>());
        return entry;
    }

    /**
     * In a JDK image, once the VM has booted, called by the hook in java.base
     * on this copy (moved beside it): the registry is found or made, with the
     * report at exit, its interval and the MBean as for a program, and
     * `adopter` kept in it, so that every report first adds the JDK's classes
     * that registered with that hook so far ({@link #adopt}). Nothing of this
     * runs before boot, and nothing of it on a wrapper's call path.
     *
     * @param adopter what registers the JDK's classes not yet registered
     */
    static void jdkImage(Runnable adopter) {
        claim(JDK_CLASSES, ADOPTS, adopter);
    }

    /**
     * Classes of a JDK image, each with the counters its hook in java.base
     * made for it ({@link #PLAIN_COUNTERS}), registered as a program's
     * classes are, under their modules: all at once, since the hook calls
     * this reflectively, and a method called often that way has a class
     * generated for it.
     *
     * @param origins      their modules
     * @param owners       their binary names
     * @param fingerprints the fingerprints of their class files
     * @param methods      their wrapped natives, each as for {@link #counters}
     * @param counters     their counters, as the hook keeps them
     */
    static void adopt(String[] origins, String[] owners, String[] fingerprints, String[] methods, long[][] counters) {
        for (int i = 0; i < owners.length; ++i) adopt(origins[i], owners[i], fingerprints[i], methods[i], counters[i]);
    }

    private static void adopt(String origin, String owner, String fingerprint, String methods, long[] counters) {
        String[] fields = fields(methods);
        String[] names = new String[fields.length / 2], descriptors = new String[fields.length / 2];
        for (int i = 0; i < names.length; ++i) {
            names[i] = fields[2 * i];
            descriptors[i] = fields[2 * i + 1];
        }
        Map<List<String>, Map<String, Object>> registry = registry();
        synchronized (registry) {
            List<String> key = Arrays.asList(origin, owner, fingerprint);
            if (registry.containsKey(key)) return;  // an image holds one version of a class, in one loader
            Map<String, Object> entry = new HashMap<String, Object>();
            entry.put(ORIGIN, origin);
            entry.put(CLASS, owner);
            entry.put(FINGERPRINT, fingerprint);
            entry.put(NAMES, names);
            entry.put(DESCRIPTORS, descriptors);
            entry.put(ORDER, Integer.valueOf(registry.size()));
            entry.put(COUNTERS, new ArrayList<AtomicLongArray>());
            entry.put(PLAIN_COUNTERS, counters);
            registry.put(key, entry);
        }
    }

    /**
     * What a wrapper throws when its renamed native did not bind: the VM's
     * error, naming the method as the class declares it; where nothing
     * registered the prefix, it also says so. The call is taken back from its
     * counter. The class and the method are looked up here, by the counters,
     * so that no wrapper carries their names.
     *
     * @param error    the error the VM threw
     * @param counters the class's counters
     * @param index    the wrapped method's index
     * @return the error to throw
     */
    public static UnsatisfiedLinkError unbound(UnsatisfiedLinkError error, AtomicLongArray counters, int index) {
        // In a shared partner, where every thread adds atomically.
        counters.getAndDecrement(PAD + shared(row(counters)) + index);
        Map<String, Object> wrapped = entryOf(counters);
        String name = ((String[]) wrapped.get(NAMES))[index];
        String method = name + ((String[]) wrapped.get(DESCRIPTORS))[index], owner = (String) wrapped.get(CLASS);
        UnsatisfiedLinkError declared = asDeclared(error, name);
        Boolean loaded = prefixRegistered();
        if (Boolean.TRUE.equals(loaded)) return declared;
        String why = loaded == null ? "is the tolvarin agent loaded (-agentpath:)? " : "the tolvarin agent (-agentpath:) is not loaded: ";
        UnsatisfiedLinkError unbound = new UnsatisfiedLinkError(declared.getMessage() + ": " + why + owner + "."
                                                                + method + " was wrapped, and its native code binds only with the agent");
        unbound.setStackTrace(declared.getStackTrace());
        unbound.initCause(error);
        return unbound;
    }

    /** The registry's entry of the class whose counters these are. */
    private static Map<String, Object> entryOf(AtomicLongArray counters) {
        Map<List<String>, Map<String, Object>> registry = registry();
        synchronized (registry) {
            for (Map<String, Object> entry : registry.values()) {
                if (((List<?>) entry.get(COUNTERS)).contains(counters)) return entry;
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

    /** The tool's own copy, at load time, is on the boot class path, in no named module. */
    static void unnamedModule() {
        moduleKnown = true;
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
     * Whether renamed natives bind in this VM: the tool as a Java agent
     * registered the prefix (its mark in the registry, which every copy
     * sees), or else the native agent is loaded.
     */
    static Boolean prefixRegistered() {
        Map<List<String>, Map<String, Object>> registry = registry();
        synchronized (registry) {
            if (registry.containsKey(JAVA_AGENT_PREFIX)) return Boolean.TRUE;
        }
        return agentLoaded();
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
            String value = NativeCallsReport.variable(variable);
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

    /**
     * The registry of every copy in the VM: found, or made with its holder
     * and the report's set-up, the first time.
     */
    @SuppressWarnings("unchecked")
    static Map<List<String>, Map<String, Object>> registry() {
        synchronized (NAME) {  // an interned literal: the same lock for every copy in the VM
            if (registry != null) return registry;
            for (Thread thread : liveThreads()) {
                if (NAME.equals(thread.getName()) && thread.getUncaughtExceptionHandler() instanceof Map<?, ?>) {
                    return registry = NativeCallsReport.sees(
                        (Map<List<String>, Map<String, Object>>) thread.getUncaughtExceptionHandler());
                }
            }
            Map<List<String>, Map<String, Object>> homed = madeAtHome();
            if (homed != null) return registry = NativeCallsReport.sees(homed);
            NativeCalls made = new NativeCalls();
            Thread holder = thread(made, NAME);
            holder.setDaemon(true);
            holder.setUncaughtExceptionHandler(made);
            registry = made;
            NativeCallsReport.setUp(made);
            holder.start();
            return made;
        }
    }

    /**
     * The parts of the runtime, by their names after the hook's: what a home
     * copy loads before its loader is closed (a part the output lacks, the
     * events without jfr, is left out).
     */
    static final String[] PARTS = {"NativeCalls", "NativeCalls$NewThread", "NativeCallsReport", "NativeCallsReport$Native",
                                   "NativeCallsReport$Snapshot", "NativeCallsReport$Renderer", "NativeCallsBean",
                                   "NativeCallsBean$OpenMBean", "NativeMethodEvent", "NativeCallEvent",
                                   "NativeCallStatistics", "NativeCallStatistics$Emitter",
                                   "NativeCallStatistics$Listening"};
    /** Whether this copy is a home one, which makes the registry itself. */
    private static boolean home;

    /**
     * The registry, made by a copy of the runtime in a class loader of its
     * own (its classes read again from where this copy's came from, the
     * loader closed after), where this copy is in a loader of the program's:
     * the registry, its holder and the report at exit then keep no loader
     * of the program's alive, as a web application's must go when it is
     * undeployed, and they still run once it is stopped. Null where this
     * copy is on the boot class path, in the system class loader or one of
     * its parents (which live as long as the VM), or is the home one, or where it cannot
     * be (a security manager's, a code source that cannot be read again):
     * this copy makes the registry.
     */
    @SuppressWarnings("unchecked")
    private static Map<List<String>, Map<String, Object>> madeAtHome() {
        if (home || NativeCalls.class.getClassLoader() == null || NativeCalls.class.getSimpleName().equals(PARTS[0])) {
            return null;  // the tool's own copy (as a Java agent, on the boot class path), or the home one
        }
        if (livesAsLongAsTheVm(NativeCalls.class.getClassLoader())) return null;
        try {
            URLClassLoader loader = homeLoader(NativeCalls.class.getProtectionDomain().getCodeSource().getLocation());
            try {
                String hook = NativeCalls.class.getName(), stem = hook.substring(0, hook.length() - PARTS[0].length());
                for (String part : PARTS) {
                    try {
                        Class.forName(stem + part, false, loader);
                    } catch (ClassNotFoundException | LinkageError e) {
                        // Not in this output, or of a module the VM lacks: as in this copy.
                    }
                }
                Method atHome = Class.forName(hook, true, loader).getDeclaredMethod("atHome");
                atHome.setAccessible(true);
                return (Map<List<String>, Map<String, Object>>) atHome.invoke(null);
            } finally {
                loader.close();
            }
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();  // the program's: kept
            return null;
        } catch (Exception | LinkageError e) {
            return null;
        }
    }

    /**
     * A class loader of the copy's location, over the platform's. Made by a
     * thread of a pool of its own with nothing of the program's on its stack
     * (through method handles, not a class of this copy's; the thread's own
     * made by the JDK's privileged factory): before Java 24 a loader keeps
     * the access control context of its making, which would hold this copy's
     * protection domain and with it its loader. Waited for on a queue, since
     * a waiting task's caller may run it itself.
     */
    private static URLClassLoader homeLoader(URL location) throws Exception {
        MethodHandles.Lookup lookup = MethodHandles.publicLookup();
        MethodHandle make = lookup.findConstructor(URLClassLoader.class,
                                                   MethodType.methodType(void.class, URL[].class, ClassLoader.class));
        make = MethodHandles.insertArguments(make, 0, new Object[] {new URL[] {location}, platformLoader()});
        BlockingQueue<Object> made = new ArrayBlockingQueue<Object>(1);
        MethodHandle offer = lookup.findVirtual(BlockingQueue.class, "offer", MethodType.methodType(boolean.class, Object.class))
            .bindTo(made);
        MethodHandle task = MethodHandles.filterReturnValue(make.asType(MethodType.methodType(Object.class)), offer);
        task = MethodHandles.catchException(task, Throwable.class,
                                            offer.asType(MethodType.methodType(boolean.class, Throwable.class)));
        // The proxy's class is defined in the context class loader: not the program's, whose frame it would be.
        Thread self = Thread.currentThread();
        ClassLoader context = self.getContextClassLoader();
        Runnable run;
        self.setContextClassLoader(platformLoader());
        try {
            run = MethodHandleProxies.asInterfaceInstance(Runnable.class, task);
        } finally {
            self.setContextClassLoader(context);
        }
        ForkJoinPool pool = new ForkJoinPool(1);
        try {
            pool.execute(run);
            Object loader = made.take();
            if (loader instanceof Exception) throw (Exception) loader;
            if (loader instanceof Error) throw (Error) loader;
            return (URLClassLoader) loader;
        } finally {
            pool.shutdown();
        }
    }

    /**
     * Whether a loader is the system class loader or one of its parents,
     * which no program unloads: a copy there (a program's class path, the
     * common case) makes the registry itself, at no cost of a loader's.
     */
    private static boolean livesAsLongAsTheVm(ClassLoader loader) {
        try {
            for (ClassLoader system = ClassLoader.getSystemClassLoader(); system != null; system = system.getParent()) {
                if (system == loader) return true;
            }
        } catch (SecurityException | IllegalStateException e) {
            // No system loader to be had here: as for any other loader.
        }
        return false;
    }

    /** In the home copy, by the copy that made it: the registry, made here. */
    static Map<List<String>, Map<String, Object>> atHome() {
        home = true;
        return registry();
    }

    /** The platform class loader (Java 9 and later), or null: the boot loader, on Java 8. */
    private static ClassLoader platformLoader() {
        try {
            return (ClassLoader) ClassLoader.class.getMethod("getPlatformClassLoader").invoke(null);
        } catch (ReflectiveOperationException | RuntimeException e) {
            return null;
        }
    }

    /**
     * A thread of the runtime's (the registry's holder, the report at exit):
     * in the root thread group, and holding nothing of the program's that
     * would keep a class loader alive, as a web application's must go when
     * it is undeployed: no context class loader, no inherited thread-local
     * values, and no access control context of the classes that happened to
     * be on the stack (made in a privileged action, it has only the
     * runtime's own).
     */
    static Thread thread(Runnable body, String name) {
        return AccessController.doPrivileged(new NewThread(body, name));
    }

    /** What makes a thread of the runtime's: a class, not a lambda, whose bootstrap costs start-up time. */
    static final class NewThread implements PrivilegedAction<Thread> {
        private final Runnable body;
        private final String name;

        NewThread(Runnable body, String name) {
            this.body = body;
            this.name = name;
        }

        @Override
        public Thread run() {
            Thread thread = null;
            // A copy of the boot loader's (a JDK image's, as the VM boots; the tool's own, in its premain) makes its
            // threads before any program's code could have set a value to inherit; by reflection, on 18 and later,
            // a first constructor call costs more than the VM's whole boot without a class-data archive.
            if (NativeCalls.class.getClassLoader() != null) {
                try {  // Java 9 and later: without the creator's inheritable thread-local values
                    thread = Thread.class.getConstructor(ThreadGroup.class, Runnable.class, String.class, long.class,
                                                         boolean.class)
                        .newInstance(rootGroup(), body, name, Long.valueOf(0), Boolean.FALSE);
                } catch (ReflectiveOperationException | RuntimeException e) {
                    // Java 8: as below.
                }
            }
            if (thread == null) thread = new Thread(rootGroup(), body, name);
            try {
                thread.setContextClassLoader(null);
            } catch (SecurityException e) {
                // A security manager's: the thread keeps the creator's loader.
            }
            return thread;
        }
    }

    @Override
    public void uncaughtException(Thread thread, Throwable error) {
        // The holder only parks, or writes the report at its interval.
    }

    /** The holder's life: the report at its interval, if one is asked for, else parked for good. */
    @Override
    public void run() {
        NativeCallsReport.hold();
    }

    /**
     * The thread group that holds every other; under a security manager that
     * denies reaching it (modifyThreadGroup), the outermost one it allows,
     * where the program's threads are.
     */
    private static ThreadGroup rootGroup() {
        ThreadGroup root = Thread.currentThread().getThreadGroup();
        try {
            while (root.getParent() != null) root = root.getParent();
        } catch (SecurityException e) {
            // root is the last one allowed.
        }
        return root;
    }

    /** Every thread started and not yet ended, from the root thread group (a thread is in it from its start). */
    static List<Thread> liveThreads() {
        ThreadGroup root = rootGroup();
        Thread[] threads;
        int count;
        do {
            threads = new Thread[root.activeCount() * 2 + 16];
            count = root.enumerate(threads, true);
        } while (count == threads.length);
        return Arrays.asList(threads).subList(0, count);
    }}
