package org.tolvarin.boot;

import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.IOException;
import java.nio.charset.Charset;

import jdk.internal.access.SharedSecrets;
import jdk.internal.misc.Unsafe;
import jdk.internal.misc.VM;

import org.tolvarin.boot.runtime.NativeCalls;
import org.tolvarin.boot.runtime.NativeCallsReport;

/**
 * The hook of the JDK's own wrapped classes, inside java.base of a run-time
 * image made by the tool: the first of them call it before the VM has made
 * its first thread, its system properties or its class loaders, so it uses
 * nothing that needs them. No collections, atomics, locks, threads, lambdas,
 * string concatenation by invokedynamic (compiled inline), clock before
 * the VM's first phase or System.arraycopy: arrays, this class's monitor
 * and Unsafe.
 *
 * <p>A class registers in its static initializer and gets one plain
 * {@code long[]}: a counter per wrapped native in each of {@link #STRIPES}
 * slots, two cache lines apart. Until the VM has finished its first phase of
 * start-up ({@code VM.initLevel() >= 1}) a count is made under this class's
 * monitor (Unsafe may not be initialized yet, and its own natives are
 * wrapped); after that, by {@code Unsafe.getAndAddLong} in the slot of the
 * calling thread, by its id, so that threads count exactly and seldom share
 * a line. At that point the report is set up as a system shutdown hook, the
 * last the VM runs, so it counts the calls of the other hooks too: one block
 * per module, on standard error. A VM that halts before that hook has run
 * (a program's hook or thread calls Runtime.halt) passes through
 * Shutdown's native halt0, whose wrapper writes the report first.
 *
 * <p>An image made with time has its wrappers ask this class for the start
 * of each call ({@link #start}) and hand it back after ({@link #add}), so
 * that no wrapper reads the clock itself: before the first phase has ended
 * a call is counted, not timed, since System may not be initialized yet;
 * after, its time goes into the slot beside its count, with the longest
 * call and a log-2 bucket, all added atomically. The clock, System.nanoTime,
 * is a compiler intrinsic, which no image wraps: its reads count nothing
 * and come back to no hook, so every count stays exact.
 *
 * <p>That report is the one of a VM that never boots. Once it has booted
 * ({@code VM.isBooted()}), the first count after hands the classes over to
 * the runtime that java.base carries beside this class (the program's, moved
 * into this package under the prefix): it finds or makes the registry that
 * every copy of the runtime in the VM counts into, with the report at exit,
 * its property, forms, interval and MBean, and keeps an adopter of this
 * class's that each report runs first, which registers there the classes
 * registered here since it last ran, with their counters as they are. So a
 * program's classes wrapped at build time or at load time and the JDK's are
 * in one report per VM. Its halt0 then has the runtime write its last report.
 */
public final class JdkNativeCalls implements Runnable {
    /** The native method prefix, as the tool's protocol has it (its tests hold this copy to it). */
    private static final String PREFIX = "zorvek_lumtrax_";
    /** How many slots a class's counters have (a power of two). */
    private static final int STRIPES = 16;
    /** The longs before the first slot and after each slot's counters: two cache lines. */
    private static final int PAD = 16;
    /** The buckets of a timed native's calls by length, log 2 of the nanoseconds, as the runtime's. */
    private static final int BUCKETS = 32;
    /** The longs of a timed native in a slot: calls, nanoseconds, the longest call, the buckets. */
    private static final int TIMED = 3 + BUCKETS;
    /** The start a clock read gives before the clock may be read: its call is counted, not timed. */
    private static final long UNTIMED = Long.MIN_VALUE;
    /** The system shutdown hooks' slots, tried from the last down: the JDK takes the first few. */
    private static final int LAST_SLOT = 9, FIRST_SLOT = 3;

    /** Whether counts go through Unsafe: set once, under the monitor, after what it publishes. */
    private static volatile boolean ready;
    /** Whether the VM has booted and the classes were offered to the runtime: no count looks again. */
    private static volatile boolean booted;
    /** Whether the runtime reports the JDK's classes: set once, after the methods it calls. */
    private static volatile boolean handedOver;
    /** Why the runtime does not report them, for this class's own report; or null. */
    private static String notHandedOver;
    private static Unsafe unsafe;
    private static long base;

    /** The registered classes: module, binary name, fingerprint, methods (one a line), counters; under the monitor. */
    private static String[] origins = new String[64], owners = new String[64], fingerprints = new String[64],
                            methods = new String[64];
    private static long[][] counters = new long[64][];
    /** How many registered, and how many of them the runtime has (under the monitor). */
    private static int registered, adopted;

    /** Shutdown's counters and methods: its halt0 is the way every halt ends (set once, by its initializer). */
    private static long[] shutdown;
    private static String shutdownMethods;
    /** Whether the report has been written (or is being): under the monitor. */
    private static boolean reported;

    private JdkNativeCalls() {}

    /**
     * The counters of a wrapped class, once, from its static initializer.
     *
     * @param origin      its module
     * @param owner       its binary name
     * @param fingerprint the fingerprint of its class file (an image holds one version of each class)
     * @param names       its wrapped methods: name, descriptor, name, ..., each field ended by a line end
     * @param count       how many (the first classes register before a method of String can run)
     * @return its counters
     */
    public static long[] counters(String origin, String owner, String fingerprint, String names, int count) {
        return register(origin, owner, fingerprint, names, new long[PAD + STRIPES * (count + PAD)]);
    }

    /**
     * The counters of a class wrapped with time, once, from its static
     * initializer: in each slot the calls, then each native's nanoseconds,
     * its longest call and its calls by length in {@link #BUCKETS} log-2
     * buckets, laid out as the runtime's timed counters are.
     *
     * @param origin      its module
     * @param owner       its binary name
     * @param fingerprint the fingerprint of its class file
     * @param names       its wrapped methods, as for {@link #counters}
     * @param count       how many
     * @return its counters
     */
    public static long[] timedCounters(String origin, String owner, String fingerprint, String names, int count) {
        return register(origin, owner, fingerprint, names, new long[PAD + STRIPES * (count * TIMED + PAD)]);
    }

    private static long[] register(String origin, String owner, String fingerprint, String names, long[] made) {
        synchronized (JdkNativeCalls.class) {
            if (registered == owners.length) grow();
            origins[registered] = origin;
            owners[registered] = owner;
            fingerprints[registered] = fingerprint;
            methods[registered] = names;
            counters[registered++] = made;
            // Its constant, interned as the caller's is: equals may not run yet.
            if (owner == "java.lang.Shutdown") {
                shutdown = made;
                shutdownMethods = names;
            }
        }
        return made;
    }

    /**
     * Counts a call of a class's i-th wrapped native.
     *
     * @param counters the class's counters
     * @param index    the native's index
     */
    public static void count(long[] counters, int index) {
        if (counters == shutdown) halting(index);
        if (booted) {
            addCount(counters, index, 1L);
        } else {
            early(counters, index, 1L);
        }
    }

    /**
     * The start of a timed native's call: the clock, once the VM's first
     * phase of start-up has ended (System is initialized by then, and its
     * nanoTime, a compiler intrinsic, is never wrapped, so reading it counts
     * nothing and comes back to no hook); before then {@link #UNTIMED}, and
     * the call is counted, not timed.
     *
     * @return the start
     */
    public static long start() {
        return ready ? System.nanoTime() : UNTIMED;
    }

    /**
     * Adds the time of a call since `start`, in the calling thread's slot,
     * atomically: its nanoseconds, its longest call and its bucket. Nothing
     * where the call started before the clock could be read.
     *
     * @param counters the class's counters (timed)
     * @param index    the native's nanoseconds counter: the count of the class's natives + its index
     * @param start    what {@link #start} gave before the call
     */
    public static void add(long[] counters, int index, long start) {
        if (start == UNTIMED) return;
        long nanos = System.nanoTime() - start;
        int slot = slot(counters), natives = ((counters.length - PAD) / STRIPES - PAD) / TIMED, method = index - natives;
        unsafe.getAndAddLong(counters, at(slot + index), nanos);
        long longest = at(slot + 2 * natives + method);
        for (long most = unsafe.getLongVolatile(counters, longest); nanos > most;
             most = unsafe.getLongVolatile(counters, longest)) {
            if (unsafe.compareAndSetLong(counters, longest, most, nanos)) break;
        }
        unsafe.getAndAddLong(counters, at(slot + 3 * natives + method * BUCKETS + bucket(nanos)), 1L);
    }

    /**
     * The bucket of a call of this length, as the runtime's: log 2, the
     * last every longer one. By shifts, with no method of Math or Long,
     * whose classes this class does not initialize first.
     */
    private static int bucket(long nanos) {
        int bucket = 0;
        for (long rest = nanos; rest > 1 && bucket < BUCKETS - 1; rest >>>= 1) ++bucket;
        return bucket;
    }

    /** The offset of a counter, by its index in the array. */
    private static long at(int index) {
        return base + (long) index * Long.BYTES;
    }

    /**
     * A count while the VM's first phase of start-up may not have ended: under
     * the monitor, in the first slot, until it has; then it sets up the rest,
     * once. A thread that finds it set up here counts as the others do.
     */
    private static void early(long[] counters, int index, long amount) {
        if (ready) {
            addCount(counters, index, amount);
            if (!VM.isBooted()) return;
            synchronized (JdkNativeCalls.class) {
                if (booted) return;
                booted = true;  // before the hand-over, whose own calls count as any other's
            }
            handOver();
            return;
        }
        synchronized (JdkNativeCalls.class) {
            if (ready) {
                addCount(counters, index, amount);
                return;
            }
            counters[PAD + index] += amount;
            if (VM.initLevel() < 1) return;
            unsafe = Unsafe.getUnsafe();
            base = longArrayBase(unsafe);
            ready = true;
        }
        JdkNativeCalls report = new JdkNativeCalls();
        for (int slot = LAST_SLOT; slot >= FIRST_SLOT; --slot) {
            try {
                SharedSecrets.getJavaLangAccess().registerShutdownHook(slot, false, report);
                return;
            } catch (IllegalArgumentException taken) {
                // another of the JDK's hooks is there: the one before
            } catch (IllegalStateException exiting) {
                return;  // the VM exits already: no report
            }
        }
    }

    /**
     * Once the VM has booted, in the thread of the first count after: the
     * classes offered to the runtime beside this class (its classes as the
     * image names them: the tool moves this class's references to
     * org.tolvarin.boot.runtime onto them). Where it cannot take them, this
     * class reports them itself, saying why.
     */
    private static void handOver() {
        try {
            NativeCalls.jdkImage(new Adopter());
            handedOver = true;
        } catch (RuntimeException | LinkageError e) {
            notHandedOver = String.valueOf(e);
        }
    }

    /**
     * What registers with the runtime the classes registered here since it
     * last ran; run by each report, off the call path. One at a time, so
     * that a report sees every class registered before it began; the
     * runtime's registration outside this class's monitor, since a class
     * that it loads may register here meanwhile (it is then in the next).
     */
    private static final class Adopter implements Runnable {
        @Override
        public void run() {
            synchronized (Adopter.class) {
                int from, to;
                String[] o, w, f, m;
                long[][] c;
                synchronized (JdkNativeCalls.class) {
                    from = adopted;
                    to = adopted = registered;
                    o = new String[to - from];
                    w = new String[to - from];
                    f = new String[to - from];
                    m = new String[to - from];
                    c = new long[to - from][];
                    for (int i = from; i < to; ++i) {
                        o[i - from] = origins[i];
                        w[i - from] = owners[i];
                        f[i - from] = fingerprints[i];
                        m[i - from] = methods[i];
                        c[i - from] = counters[i];
                    }
                }
                if (from != to) NativeCalls.adopt(o, w, f, m, c);
            }
        }
    }

    /**
     * Before one of Shutdown's natives: if it is halt0, which ends the VM,
     * the report, unless the shutdown hook has written it. The halt0 itself
     * is then not counted, as it is not where the hook reported first.
     */
    private static void halting(int index) {
        synchronized (JdkNativeCalls.class) {
            if (!ready || reported) return;
        }
        String names = shutdownMethods;
        int start = 0;
        for (int m = 0; m < index; ++m) start = names.indexOf('\n', names.indexOf('\n', start) + 1) + 1;
        if (!names.startsWith("halt0\n", start)) return;
        if (!handedOver) {
            new JdkNativeCalls().run();
            return;
        }
        NativeCallsReport.last();
    }

    /** Adds to a counter in the calling thread's slot, atomically. */
    private static void addCount(long[] counters, int index, long amount) {
        unsafe.getAndAddLong(counters, base + ((long) slot(counters) + index) * Long.BYTES, amount);
    }

    /**
     * Where a long[]'s first element is, found by looking, since Unsafe's
     * constant for it is an int on some JDKs and a long on others.
     */
    private static long longArrayBase(Unsafe unsafe) {
        final long mark = 0x746f6c766172696eL;
        long[] probe = {mark, ~mark, 0, 0, 0, 0, 0, 0};
        for (long offset = 0; offset <= 32; offset += 4) {
            if (unsafe.getLong(probe, offset) == mark && unsafe.getLong(probe, offset + 8) == ~mark) return offset;
        }
        throw new InternalError("no long[] layout found");
    }

    /** Where the calling thread's slot starts. */
    private static int slot(long[] counters) {
        return PAD + ((int) Thread.currentThread().getId() & STRIPES - 1) * ((counters.length - PAD) / STRIPES);
    }

    /**
     * What a wrapper throws when its renamed native did not bind: the VM's
     * error, naming the native as declared, and saying that the image's
     * natives bind only with the agent. The call is taken back.
     *
     * @param error    the VM's error
     * @param counters the class's counters
     * @param index    the native's index
     * @return the error to throw
     */
    public static UnsatisfiedLinkError unbound(UnsatisfiedLinkError error, long[] counters, int index) {
        if (ready) {
            addCount(counters, index, -1L);
        } else {
            early(counters, index, -1L);
        }
        String message = String.valueOf(error.getMessage()).replace(PREFIX, "");
        return new UnsatisfiedLinkError(message + ": the natives of this run-time image bind only with the tolvarin"
                                        + " agent loaded (-agentpath:/path/to/libtolvarin.so)");
    }

    /**
     * The report, at exit: each module's called natives, by class and name.
     * Interpreted, once: the methods' names are cut out only for the natives
     * called, and the rows sorted in place, with no class the VM has not
     * loaded yet.
     */
    @Override
    public void run() {
        if (handedOver) return;  // the runtime's report, at exit, holds these classes
        // Under the monitor to the end, so that a halt meanwhile waits for the report.
        synchronized (JdkNativeCalls.class) {
            if (reported) return;
            reported = true;
            stderr(report());
        }
    }

    /** The report's text. */
    private static String report() {
        String[] rows = new String[64];
        int count = 0;
        for (int c = 0; c < registered; ++c) {
            String names = methods[c];
            // name, descriptor, name, ...: each field ended by a line end, a line end or backslash in it escaped
            for (int m = 0, start = 0; start < names.length(); ++m) {
                int name = names.indexOf('\n', start), descriptor = names.indexOf('\n', name + 1);
                long calls = sum(counters[c], m);
                if (calls != 0) {
                    if (count == rows.length) rows = grown(rows);
                    rows[count++] = origins[c] + "\n" + owners[c] + "." + unescaped(names.substring(start, name))
                                    + unescaped(names.substring(name + 1, descriptor)) + ": " + calls;
                }
                start = descriptor + 1;
            }
        }
        sort(rows, count);
        StringBuilder text = new StringBuilder();
        String origin = null;
        for (int r = 0; r < count; ++r) {
            String from = rows[r].substring(0, rows[r].indexOf('\n'));
            if (!from.equals(origin)) text.append("native calls in ").append(origin = from).append(":\n");
            text.append("  ").append(rows[r], from.length() + 1, rows[r].length()).append('\n');
        }
        if (notHandedOver != null) text.append("native calls: the JDK's alone, since ").append(notHandedOver).append('\n');
        return text.toString();
    }

    /**
     * Text on the standard error the VM started with, in its encoding: not
     * System.err, which a program may have pointed at a log of its own.
     */
    private static void stderr(String text) {
        String encoding = System.getProperty("stderr.encoding", System.getProperty("sun.stderr.encoding"));
        Charset charset = Charset.defaultCharset();
        try {
            if (encoding != null) charset = Charset.forName(encoding);
        } catch (IllegalArgumentException e) {
            // An encoding this VM has no charset for: the default one.
        }
        try {
            new FileOutputStream(FileDescriptor.err).write(text.getBytes(charset));
        } catch (IOException e) {
            // Standard error is gone: nowhere to say so.
        }
    }

    /** A field of the list of methods as it was: \\n a line end, \\\\ a backslash. */
    private static String unescaped(String field) {
        if (field.indexOf('\\') < 0) return field;
        StringBuilder text = new StringBuilder(field.length());
        for (int i = 0; i < field.length(); ++i) {
            char c = field.charAt(i);
            if (c == '\\' && i + 1 < field.length()) c = field.charAt(++i) == 'n' ? '\n' : field.charAt(i);
            text.append(c);
        }
        return text.toString();
    }

    /** The first `count` rows sorted, by insertion: a few hundred at most. */
    private static void sort(String[] rows, int count) {
        for (int i = 1; i < count; ++i) {
            String row = rows[i];
            int at = i;
            for (; at > 0 && rows[at - 1].compareTo(row) > 0; --at) rows[at] = rows[at - 1];
            rows[at] = row;
        }
    }

    private static String[] grown(String[] rows) {
        String[] more = new String[rows.length * 2];
        for (int i = 0; i < rows.length; ++i) more[i] = rows[i];
        return more;
    }

    /** A counter's total over the slots. */
    private static long sum(long[] counters, int index) {
        long sum = 0;
        for (int row = (counters.length - PAD) / STRIPES, at = PAD + index; at < counters.length; at += row) {
            sum += counters[at];
        }
        return sum;
    }

    /** Twice the room for registered classes, copied by hand (System.arraycopy may be wrapped and not yet bound). */
    private static void grow() {
        int size = owners.length * 2;
        String[] o = new String[size], w = new String[size], f = new String[size], m = new String[size];
        long[][] c = new long[size][];
        for (int i = 0; i < registered; ++i) {
            o[i] = origins[i];
            w[i] = owners[i];
            f[i] = fingerprints[i];
            m[i] = methods[i];
            c[i] = counters[i];
        }
        origins = o;
        owners = w;
        fingerprints = f;
        methods = m;
        counters = c;
    }
}
