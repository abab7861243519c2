package org.tolvarin.wrapper.runtime;

import java.io.FileDescriptor;
import java.io.FileInputStream;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.io.RandomAccessFile;
import java.io.UnsupportedEncodingException;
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
import java.text.SimpleDateFormat;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Date;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Optional;
import java.util.TimeZone;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicLongArray;
import java.util.concurrent.locks.LockSupport;

/**
 * What {@link NativeCalls} collected, written: at exit, and where asked for
 * at an interval and on demand. It writes the data only, as text (standard
 * error, or a file) or as JSON (a file named .json, whose layout
 * {@code docs/report.schema.json} gives); the tool renders, merges and
 * compares reports ({@code java -jar native-wrapper.jar report}), and as a
 * Java agent renders the other forms at exit with its own classes. The tool
 * writes this class beside the hook, moved into the same package and named
 * {@code zorvek_lumtrax_NativeCallsReport}; it is loaded when the first class
 * registers, and does its work after the program's.
 *
 * <p>Where the report goes: the file the tool as a Java agent was told
 * ({@code report=PATH}), else the one the system property
 * {@value #REPORT_PROPERTY} names, else the standard error the VM started
 * with (not {@code System.err}, which a program may have pointed elsewhere).
 * {@code %p}, {@code %t} and {@code %hn} in a path are the process's id, its
 * start ({@code yyyy-MM-dd_HH-mm-ss}, UTC) and the host's name. With an
 * interval ({@code interval=DURATION}, or the system property
 * {@value #INTERVAL_PROPERTY}) the file is written again, whole, at each,
 * marked as not the last, so that a program that is killed loses at most one.
 */
public final class NativeCallsReport implements Runnable {
    /** The system property that names the report's file, for classes wrapped at build time. */
    static final String REPORT_PROPERTY = "tolvarin.report";
    /** The system property that asks for the report to be written at an interval (10s, 500ms, 2m). */
    static final String INTERVAL_PROPERTY = "tolvarin.interval";
    /** The system property that asks for the MBean ({@code true}). */
    static final String JMX_PROPERTY = "tolvarin.jmx";
    /** The layout of the JSON form, which {@code docs/report.schema.json} gives; a new field or meaning makes a new one. */
    static final int FORMAT = 2;
    /** How long the report at exit waits for the other shutdown hooks, at most. */
    private static final long WAIT_MILLIS = 2000;
    /** When the hook was set up (ms): the program's start where the VM does not tell it. */
    private static final long SET_UP = System.currentTimeMillis();

    /** The report's file as the tool as a Java agent was told it, or null (the property's, or standard error). */
    private static volatile String told;
    /** No report at all (report=none). */
    private static volatile boolean silent;
    /** The interval as the tool as a Java agent was told it (ms), or 0; else the property's. */
    private static volatile long toldInterval;
    /** Whether the tool as a Java agent was told to register the MBean. */
    private static volatile boolean toldJmx;
    /**
     * At load time, what writes the forms this class does not (CSV, HTML):
     * the tool's own renderer, which takes the JSON and the path.
     */
    private static volatile Renderer renderer;
    /** What adds its notes once the counts are taken (the tool as a Java agent), or null. */
    private static volatile Runnable lateNotes;
    /** Notes for the end of the report: a head, and the items it lists (the tool as a Java agent). */
    private static final Map<String, List<String>> NOTES = new LinkedHashMap<String, List<String>>();
    /** The note of a JDK image made with time: which of its calls have no time, and why. */
    static final String JDK_UNTIMED = "the JDK's natives are timed from the end of the VM's first phase of start-up:"
                                      + " their calls before it are counted, not timed (the clock may not be read"
                                      + " yet), so their buckets hold fewer calls; the clock, System.nanoTime, is"
                                      + " a compiler intrinsic and not wrapped";
    /** Whether the report at exit was written: an interval's after it would be stale. */
    private static volatile boolean ended;
    /** The interval of the reports so far (ms), or 0; set up before the holder starts. */
    private static long every;
    /** Whether the holder registers the MBean; set up before it starts. */
    private static boolean bean;

    /** The registry the report is of, set by the copy that made it. */
    private static volatile Map<List<String>, Map<String, Object>> registry;

    /** A form this class does not write, rendered by the tool as a Java agent. */
    public interface Renderer {
        /**
         * Writes the report to `path`, in the form its name asks for.
         *
         * @param json the report, as JSON
         * @param path the file
         * @throws IOException when it could not be written
         */
        void render(String json, String path) throws IOException;
    }

    /** What an instance runs: the report at exit; that of a run in which no class may have registered (written only then); */
    private static final int AT_EXIT = 0, IF_NOTHING_REGISTERED = 1,
        /** the last report now ({@link #last}); the interval's reports and the MBean ({@link #hold}). */
        LAST = 2, HOLD = 3;
    private final int job;
    /** Whether the tool as a Java agent told this copy where and how to report. */
    private static volatile boolean toldAtLoadTime;
    /** This copy's last report, as the registry's {@link NativeCalls#WRITER} names it where this copy writes the report. */
    private static volatile Runnable mine;

    private NativeCallsReport(int job) {
        this.job = job;
    }

    /**
     * Sets the tool as a Java agent up, before anything is wrapped: its
     * report's file ({@code none}: none; null: as without the agent), its
     * interval (ms, 0 for none), whether it registers the MBean, and what
     * renders the forms this class does not write.
     */
    static void atLoadTime(String path, long interval, boolean jmx, Renderer forms) {
        silent = "none".equals(path);
        told = silent ? null : path;
        toldInterval = interval;
        toldJmx = jmx;
        renderer = forms;
        toldAtLoadTime = true;
    }

    /** What adds notes at exit, once the counts are taken, so that what it does (it may read class files) is never counted. */
    static void atExit(Runnable notes) {
        lateNotes = notes;
    }

    /**
     * A line for the end of the report: {@code head}, and then, once for
     * each head, the items given with it, in order. For what the tool as a
     * Java agent could not wrap, which it cannot print while it transforms.
     */
    static void note(String head, String item) {
        synchronized (NOTES) {
            List<String> items = NOTES.get(head);
            if (items == null) NOTES.put(head, items = new ArrayList<String>());
            if (item != null && !items.contains(item)) items.add(item);
        }
    }

    /**
     * Sets the report up for the registry the first class made, before its
     * holder starts: the report at exit, and what the holder does (the
     * interval's reports, the MBean). Where the first class initialises
     * while the VM exits, there is none of them.
     */
    static void setUp(Map<List<String>, Map<String, Object>> made) {
        registry = made;
        if (toldAtLoadTime) writesTheReport(made);
        setUpJobs();
    }

    /** The report at exit, its interval and the MBean, as told or as the properties say; set up before they start. */
    private static void setUpJobs() {
        if (!silent) {
            try {
                Runtime.getRuntime().addShutdownHook(NativeCalls.thread(new NativeCallsReport(AT_EXIT), NativeCalls.NAME + " report"));
            } catch (IllegalStateException e) {
                return;  // The first wrapped class initialised while the VM exits: it runs, with no report.
            } catch (SecurityException e) {
                stderr("NativeWrapper: no report at exit, since the security manager denies a shutdown hook (" + e.getMessage()
                       + ")\n");
                return;
            }
            every = interval();
        }
        bean = toldJmx || Boolean.parseBoolean(property(JMX_PROPERTY));
    }

    /**
     * The registry another copy made, for what this copy's classes report
     * of it (the periodic event, where this copy registered it).
     */
    static Map<List<String>, Map<String, Object>> sees(Map<List<String>, Map<String, Object>> made) {
        if (registry != null) return made;
        registry = made;
        if (toldAtLoadTime) {
            // The tool as a Java agent in a JDK image, whose copy in java.base made the registry as the VM booted:
            // this copy writes the report, as it was told, and runs the interval's and the MBean itself.
            writesTheReport(made);
            setUpJobs();
            Thread reports = NativeCalls.thread(new NativeCallsReport(HOLD), NativeCalls.NAME + " reports");
            reports.setDaemon(true);
            reports.start();
        }
        return made;
    }

    /** This copy as the one that writes the report, in the registry every copy reads (the last one told wins). */
    private static void writesTheReport(Map<List<String>, Map<String, Object>> made) {
        mine = new NativeCallsReport(LAST);
        synchronized (made) {
            Map<String, Object> entry = NativeCalls.noClass(NativeCalls.WRITER, made.size());
            entry.put(NativeCalls.WRITES, mine);
            made.put(NativeCalls.WRITER, entry);
        }
    }

    /**
     * The last report of the copy that writes it, if another copy does; null where this one does (or no copy was told
     * to).
     */
    private static Runnable writer() {
        Map<List<String>, Map<String, Object>> made = registry;
        if (made == null) return null;
        synchronized (made) {
            Map<String, Object> entry = made.get(NativeCalls.WRITER);
            Object writes = entry == null ? null : entry.get(NativeCalls.WRITES);
            return writes == mine ? null : (Runnable) writes;
        }
    }

    /**
     * At load time with a report file: the report at exit even where no
     * class registers (none is wrapped), so that it says so and no report of
     * an earlier run is left as if it were this one's.
     */
    static void atExitEvenIfNothingIsWrapped(String path) {
        if (path == null || "none".equals(path)) return;
        told = path;
        try {
            Runtime.getRuntime().addShutdownHook(NativeCalls.thread(new NativeCallsReport(IF_NOTHING_REGISTERED),
                                                                    NativeCalls.NAME + " report"));
        } catch (IllegalStateException | SecurityException e) {
            // The VM exits already, or a security manager denies the hook: a
            // wrapped class, if one comes, says so.
        }
    }

    /**
     * The registry's holder, for good: it registers the MBean where asked
     * for (here, off the program's start, with the system class loader as
     * the thread's, as the JMX builders look for theirs there), then writes
     * the report at the interval, where one is asked for, else parks. It
     * never ends: the other copies of the hook find the registry by it.
     */
    static void hold() {
        Thread self = Thread.currentThread();
        if (bean) {
            try {
                self.setContextClassLoader(ClassLoader.getSystemClassLoader());
                NativeCallsBean.register();
            } catch (Throwable e) {  // the holder must outlive anything that goes wrong here
                stderr("NativeWrapper: jmx: no MBean, since " + e + "\n");
            } finally {
                try {
                    self.setContextClassLoader(null);
                } catch (SecurityException e) {
                    // Denied above as well: the loader was never set.
                }
            }
        }
        long nanos = TimeUnit.MILLISECONDS.toNanos(every);
        for (long next = System.nanoTime() + nanos;;) {
            if (nanos <= 0) {
                LockSupport.park();
                continue;
            }
            long left = next - System.nanoTime();
            if (left > 0) {
                LockSupport.parkNanos(left);  // may return early: the deadline is checked again
                continue;
            }
            try {
                soFar();
            } catch (Throwable e) {  // as above; the next interval tries again
                stderr("NativeWrapper: the report so far not written (" + e + ")\n");
            }
            next = Math.max(next + nanos, System.nanoTime());
        }
    }

    /** The report so far, marked not the last, unless the last one was written: nothing is written after it. */
    private static void soFar() {
        if (writer() != null) return;  // another copy writes the report, at its own interval
        synchronized (NativeCallsReport.class) {
            if (!ended) write(path(), snapshot(false));
        }
    }

    /**
     * The interval in ms, as told or as the property gives it: 10s, 500ms,
     * 2m, 1h; 0 for none. A property that is no such duration is said on
     * standard error, and then there is none.
     */
    static long interval() {
        if (toldInterval > 0) return toldInterval;
        String given = property(INTERVAL_PROPERTY);
        long interval = given == null ? 0 : duration(given);
        if (given != null && interval <= 0) {
            stderr("NativeWrapper: -D" + INTERVAL_PROPERTY + "=" + given + ": not a duration of 1 ms or more (10s, 500ms, "
                   + "2m, 1h), so the report is written at exit only\n");
        }
        return Math.max(0, interval);
    }

    /** A duration, ms: digits and a unit (ms, s, m, h); -1 for a malformed one. */
    static long duration(String text) {
        String[] units = {"ms", "s", "m", "h"};
        long[] scale = {1, 1000, 60000, 3600000};
        for (int u = 0; u < units.length; ++u) {
            if (!text.endsWith(units[u])) continue;
            String digits = text.substring(0, text.length() - units[u].length());
            if (digits.isEmpty() || digits.length() > 9 || !digits.matches("[0-9]+")) return -1;
            return Long.parseLong(digits) * scale[u];
        }
        return -1;
    }

    /**
     * At exit, once the other shutdown hooks have ended (2 s at most): the
     * report, the last one.
     */
    @Override
    public void run() {
        if (job == LAST) {
            last();
            return;
        }
        if (job == HOLD) {
            hold();
            return;
        }
        if (job == IF_NOTHING_REGISTERED) {
            if (registry == null) write(path(), snapshot(true));
            return;
        }
        if (writer() != null) return;  // another copy's report, at exit, holds this one's classes
        int running;
        try {
            running = awaitOtherHooks();
        } catch (SecurityException e) {  // getStackTrace, under a security manager that denies it
            running = 0;
            note("counted without waiting for the other shutdown hooks, since the security manager denies reading "
                 + "their threads (another shutdown hook's calls may be missing)", null);
        }
        if (running > 0) {
            note("counted after waiting " + WAIT_MILLIS / 1000 + " s for " + running
                 + (running == 1 ? " thread" : " threads")
                 + " still running at exit (another shutdown hook's calls may be missing)", null);
        }
        Runnable late = lateNotes;
        if (late != null) late.run();
        synchronized (NativeCallsReport.class) {
            write(path(), snapshot(true));
            ended = true;
        }
    }

    /**
     * Sets every counter to zero: the report, at exit too, counts from now.
     * A call counted meanwhile is counted before or after, never lost in half.
     */
    static void reset() {
        for (Map<String, Object> entry : entries()) {
            for (AtomicLongArray counters : counters(entry)) {
                for (int i = 0; i < counters.length(); ++i) counters.set(i, 0);
            }
            long[] plain = (long[]) entry.get(NativeCalls.PLAIN_COUNTERS);
            if (plain != null) Arrays.fill(plain, 0);
        }
    }

    /**
     * The last report now, unless it was written: for a JDK image's hook,
     * as the VM halts (Runtime.halt, in a program's thread or shutdown
     * hook), which the report at exit then never gets to.
     */
    static void last() {
        Runnable other = writer();
        if (other != null) {
            other.run();
            return;
        }
        if (silent || registry == null) return;
        synchronized (NativeCallsReport.class) {
            if (ended) return;
            write(path(), snapshot(true));
            ended = true;
        }
    }

    /**
     * A report now, to `path` (in any form the report is written in), as
     * not the last one.
     *
     * @param path the file
     * @return whether it was written
     */
    static boolean dump(String path) {
        return write(expand(path), snapshot(false));
    }

    /** Where the report goes, %p, %t and %hn filled in; null for standard error. */
    private static String path() {
        String path = told != null ? told : property(REPORT_PROPERTY);
        return path == null ? null : expand(path);
    }

    /** A path with %p (the process's id), %t (its start) and %hn (the host) filled in, and %% as %. */
    static String expand(String path) {
        if (path.indexOf('%') < 0) return path;
        StringBuilder expanded = new StringBuilder();
        for (int i = 0; i < path.length(); ++i) {
            char c = path.charAt(i);
            String rest = path.substring(i + 1);
            if (c != '%') {
                expanded.append(c);
            } else if (rest.startsWith("p")) {
                expanded.append(pid() == null ? "unknown" : pid());
                ++i;
            } else if (rest.startsWith("t")) {
                SimpleDateFormat format = new SimpleDateFormat("yyyy-MM-dd_HH-mm-ss", Locale.ROOT);
                format.setTimeZone(TimeZone.getTimeZone("UTC"));
                expanded.append(format.format(new Date(startMillis())));
                ++i;
            } else if (rest.startsWith("hn")) {
                expanded.append(host() == null ? "unknown" : host());
                i += 2;
            } else if (rest.startsWith("%")) {
                expanded.append('%');
                ++i;
            } else {
                expanded.append(c);
            }
        }
        return expanded.toString();
    }

    /** One native of the report: where it is, which version of its class, its calls and, with time, how long they took. */
    static final class Native {
        final String origin, owner, name, descriptor, fingerprint;
        /** 1, or which other version of the class (another class file of that name and origin), as they registered. */
        final int version;
        long calls, nanos, longest;
        /** Its calls by length, or null without time. */
        long[] buckets;

        Native(String origin, String owner, String name, String descriptor, String fingerprint, int version) {
            this.origin = origin;
            this.owner = owner;
            this.name = name;
            this.descriptor = descriptor;
            this.fingerprint = fingerprint;
            this.version = version;
        }

        /** As the Java source names it: the class, the method and its parameters' types. */
        String signature() {
            return NativeCallsReport.signature(owner, name, descriptor);
        }

        /**
         * How many of its calls were timed: all of a program's; of a JDK
         * image's, those after the VM's first phase of start-up.
         */
        long timedCalls() {
            long timed = 0;
            for (long inBucket : buckets) timed += inBucket;
            return timed;
        }

        /** The mean time of its timed calls. */
        long mean() {
            return nanos / Math.max(1, timedCalls());
        }

        /** The upper bound of the bucket in which the timed call at this fraction of them lies, at most the longest. */
        long percentile(double fraction) {
            long rank = Math.max(1, (long) Math.ceil(fraction * timedCalls())), seen = 0;
            for (int b = 0; b < buckets.length; ++b) {
                seen += buckets[b];
                if (seen >= rank) return Math.min(longest, b == buckets.length - 1 ? longest : (2L << b) - 1);
            }
            return longest;
        }
    }

    /** What the report is of: the natives called, how many were wrapped, the run, the notes. */
    static final class Snapshot {
        final List<Native> natives = new ArrayList<Native>();
        int wrapped;
        boolean timed;
        final boolean last;
        /** When it was taken (ms). */
        final long taken = System.currentTimeMillis();
        final List<String> notes = new ArrayList<String>();

        Snapshot(boolean last) {
            this.last = last;
        }

        /**
         * The run's start and the snapshot's time, as text: made only where a
         * form shows them, since finding the start (the process's facts) and
         * formatting a date load many classes, at exit, where the text report
         * of the end needs neither.
         */
        String start() {
            return instant(startMillis());
        }

        String end() {
            return instant(taken);
        }
    }

    /** The registry's entries, each class of a key once, in the order they registered. */
    private static List<Map<String, Object>> entries() {
        Map<List<String>, Map<String, Object>> made = registry;
        List<Map<String, Object>> entries = new ArrayList<Map<String, Object>>();
        if (made == null) return entries;
        List<Runnable> adopters = new ArrayList<Runnable>();
        synchronized (made) {
            for (Map<String, Object> entry : made.values()) {
                if (entry.get(NativeCalls.ADOPTS) instanceof Runnable) adopters.add((Runnable) entry.get(NativeCalls.ADOPTS));
            }
        }
        // Outside the registry's lock, which adopting takes: a JDK image's classes registered since the last report.
        for (Runnable adopter : adopters) adopter.run();
        synchronized (made) {
            entries.addAll(made.values());
        }
        return entries;
    }

    @SuppressWarnings("unchecked")
    private static List<AtomicLongArray> counters(Map<String, Object> entry) {
        Map<List<String>, Map<String, Object>> made = registry;
        synchronized (made) {
            return new ArrayList<AtomicLongArray>((List<AtomicLongArray>) entry.get(NativeCalls.COUNTERS));
        }
    }

    /**
     * The natives called, each with the counters of every class of its key
     * added up, sorted by origin, class and version, the natives of each by
     * name and descriptor; how many natives were wrapped; the notes, with one
     * for each class with more than one version.
     */
    static Snapshot snapshot(boolean last) {
        Snapshot snapshot = new Snapshot(last);
        List<Map<String, Object>> entries = entries();
        Map<String, Integer> versions = new LinkedHashMap<String, Integer>();
        List<Native> natives = new ArrayList<Native>();
        boolean jdkTimed = false;
        for (Map<String, Object> entry : entries) {
            String origin = (String) entry.get(NativeCalls.ORIGIN), owner = (String) entry.get(NativeCalls.CLASS);
            if (origin.isEmpty() && owner.isEmpty()) continue;  // the agent's own, which nothing calls
            String[] names = (String[]) entry.get(NativeCalls.NAMES);
            String[] descriptors = (String[]) entry.get(NativeCalls.DESCRIPTORS);
            List<String> place = Arrays.asList(origin, owner);
            Integer before = versions.get(place.toString());
            int version = before == null ? 1 : before + 1;
            versions.put(place.toString(), version);
            snapshot.wrapped += names.length;
            Native[] rows = new Native[names.length];
            for (int i = 0; i < names.length; ++i) {
                rows[i] = new Native(origin, owner, names[i], descriptors[i], (String) entry.get(NativeCalls.FINGERPRINT),
                                     version);
            }
            for (AtomicLongArray counters : counters(entry)) add(rows, counters);
            if (entry.get(NativeCalls.PLAIN_COUNTERS) != null) jdkTimed |= add(rows, (long[]) entry.get(NativeCalls.PLAIN_COUNTERS));
            for (Native row : rows) {
                if (row.calls > 0) natives.add(row);
                snapshot.timed |= row.buckets != null;
            }
        }
        sortInPlace(natives);
        snapshot.natives.addAll(natives);
        if (jdkTimed) snapshot.notes.add(JDK_UNTIMED);
        List<String> shown = new ArrayList<String>();
        for (Native called : natives) {
            String key = Arrays.asList(called.origin, called.owner).toString();
            Integer count = versions.get(key);
            if (count > 1 && !shown.contains(key)) {
                shown.add(key);
                snapshot.notes.add(count + " versions of " + called.owner + " in " + called.origin + ", counted apart");
            }
        }
        synchronized (NOTES) {
            for (Map.Entry<String, List<String>> note : NOTES.entrySet()) {
                StringBuilder line = new StringBuilder(note.getKey());
                for (int i = 0; i < note.getValue().size(); ++i) line.append(i == 0 ? ": " : ", ").append(note.getValue().get(i));
                snapshot.notes.add(line.toString());
            }
        }
        return snapshot;
    }

    /** One class's counters added to its rows: the calls, and with time the nanoseconds, the longest and the buckets. */
    private static void add(Native[] rows, AtomicLongArray counters) {
        int natives = rows.length, row = NativeCalls.row(counters);
        boolean timed = row - NativeCalls.PAD == natives * NativeCalls.TIMED;
        for (int at = NativeCalls.PAD; at < counters.length(); at += row) {
            for (int i = 0; i < natives; ++i) {
                Native one = rows[i];
                one.calls += counters.get(at + i);
                if (!timed) continue;
                if (one.buckets == null) one.buckets = new long[NativeCalls.BUCKETS];
                one.nanos += counters.get(at + natives + i);
                one.longest = Math.max(one.longest, counters.get(at + 2 * natives + i));
                for (int b = 0; b < NativeCalls.BUCKETS; ++b) {
                    one.buckets[b] += counters.get(at + 3 * natives + i * NativeCalls.BUCKETS + b);
                }
            }
        }
    }

    /**
     * A JDK image's class's counters ({@link NativeCalls#PLAIN_COUNTERS})
     * added to its rows: the calls, and where the image times them the
     * nanoseconds, the longest and the buckets, each slot laid out as a
     * program's. Returns whether they are timed.
     */
    private static boolean add(Native[] rows, long[] counters) {
        int natives = rows.length, row = (counters.length - NativeCalls.PAD) / NativeCalls.STRIPES;
        boolean timed = natives > 0 && row - NativeCalls.PAD == natives * NativeCalls.TIMED;
        for (int at = NativeCalls.PAD; at < counters.length; at += row) {
            for (int i = 0; i < natives; ++i) {
                Native one = rows[i];
                one.calls += counters[at + i];
                if (!timed) continue;
                if (one.buckets == null) one.buckets = new long[NativeCalls.BUCKETS];
                one.nanos += counters[at + natives + i];
                one.longest = Math.max(one.longest, counters[at + 2 * natives + i]);
                for (int b = 0; b < NativeCalls.BUCKETS; ++b) one.buckets[b] += counters[at + 3 * natives + i * NativeCalls.BUCKETS + b];
            }
        }
        return timed;
    }

    /** By origin, class, version, name and descriptor, in place, with no comparator: the runtime is a few classes. */
    private static void sortInPlace(List<Native> natives) {
        for (int i = 1; i < natives.size(); ++i) {
            Native one = natives.get(i);
            int at = i;
            for (; at > 0 && before(one, natives.get(at - 1)); --at) natives.set(at, natives.get(at - 1));
            natives.set(at, one);
        }
    }

    private static boolean before(Native one, Native other) {
        int order = one.origin.compareTo(other.origin);
        if (order == 0) order = one.owner.compareTo(other.owner);
        if (order == 0) order = one.version - other.version;
        if (order == 0) order = one.name.compareTo(other.name);
        if (order == 0) order = one.descriptor.compareTo(other.descriptor);
        return order < 0;
    }

    /**
     * The report to `path` (null: the standard error the VM started with),
     * in the form its name asks for: .json this class's JSON; .csv, .html
     * and .htm at load time the tool's renderer, else the JSON and a line
     * that says how to render it; any other name the text. Returns whether
     * it was written.
     */
    static boolean write(String path, Snapshot snapshot) {
        synchronized (NativeCallsReport.class) {
            if (path == null) {
                stderr(text(snapshot));
                return true;
            }
            String name = path.toLowerCase(Locale.ROOT);
            boolean json = name.endsWith(".json"), other = name.endsWith(".csv") || name.endsWith(".html")
                                                            || name.endsWith(".htm");
            if (!json && !other) return write(path, text(snapshot), true);
            String body = json(snapshot);
            Renderer forms = renderer;
            if (json || forms == null) {
                boolean written = write(path, body, false);
                if (other && written && snapshot.last) {
                    stderr("NativeWrapper: report=" + path + " holds the report as JSON, the form a program wrapped at build"
                           + " time writes; render it with java -jar native-wrapper.jar report --output " + path + " "
                           + path + "\n");
                }
                return written;
            }
            try {
                forms.render(body, path);
                return true;
            } catch (IOException | RuntimeException e) {
                stderr("NativeWrapper: report=" + path + ": not written (" + reason(e) + ")\n");
                return false;
            }
        }
    }

    /** Text on the standard error the VM started with, in its encoding. */
    static void stderr(String text) {
        String encoding = stderrEncoding();
        byte[] bytes;
        try {
            bytes = encoding == null ? text.getBytes(Charset.defaultCharset()) : text.getBytes(encoding);
        } catch (UnsupportedEncodingException e) {
            bytes = text.getBytes(Charset.defaultCharset());
        }
        try {
            FileOutputStream err = new FileOutputStream(FileDescriptor.err);
            err.write(bytes);
            err.flush();
        } catch (IOException e) {
            // Standard error is gone: nowhere to say so.
        } catch (SecurityException e) {
            // A security manager that denies writing to a descriptor: the
            // program's System.err, which is the VM's unless it set another.
            System.err.print(text);
            System.err.flush();
        }
    }

    /** The standard error's encoding, as the VM names it, or null. */
    private static String stderrEncoding() {
        String encoding = property("stderr.encoding");
        return encoding != null ? encoding : property("sun.stderr.encoding");
    }

    /**
     * A system property, or null where it is not set or a security manager
     * denies reading it: the report never breaks the program it counts.
     */
    static String property(String name) {
        try {
            return System.getProperty(name);
        } catch (SecurityException e) {
            return null;
        }
    }

    /** An environment variable, or null where it is not set or a security manager denies reading it. */
    static String variable(String name) {
        try {
            return System.getenv(name);
        } catch (SecurityException e) {
            return null;
        }
    }

    /**
     * The report as text: a block per origin, its natives by calls, the
     * most first, with time how long they took; the totals; the notes. A
     * report taken before the end says so first.
     */
    static String text(Snapshot snapshot) {
        StringBuilder text = new StringBuilder();
        if (!snapshot.last) text.append("native calls so far, at ").append(snapshot.end()).append(" (not the last report)\n");
        long calls = 0, nanos = 0;
        List<Native> block = new ArrayList<Native>();
        for (int i = 0; i <= snapshot.natives.size(); ++i) {
            Native one = i < snapshot.natives.size() ? snapshot.natives.get(i) : null;
            if (!block.isEmpty() && (one == null || !one.origin.equals(block.get(0).origin))) {
                block(text, block, snapshot.timed);
                block.clear();
            }
            if (one == null) break;
            block.add(one);
            calls += one.calls;
            nanos += one.nanos;
        }
        text.append("native calls: ");
        if (snapshot.wrapped == 0) {
            text.append("no class with natives was wrapped");
        } else if (calls == 0) {
            text.append("none, of ").append(counted(snapshot.wrapped, " native")).append(" wrapped");
        } else {
            text.append(counted(calls, " call")).append(", to ").append(counted(snapshot.natives.size(), " native"))
                .append(" of ").append(snapshot.wrapped).append(" wrapped");
            if (snapshot.timed) text.append(", ").append(duration(nanos)).append(" in them");
        }
        text.append('\n');
        for (String note : snapshot.notes) text.append("native calls: ").append(printable(note)).append('\n');
        return text.toString();
    }

    /** One origin's block: its natives by calls, the most first, in columns. */
    private static void block(StringBuilder text, List<Native> block, boolean timed) {
        Native[] byCalls = block.toArray(new Native[0]);
        for (int i = 1; i < byCalls.length; ++i) {
            Native one = byCalls[i];
            int at = i;
            for (; at > 0 && (byCalls[at - 1].calls < one.calls || byCalls[at - 1].calls == one.calls
                              && byCalls[at - 1].signature().compareTo(one.signature()) > 0); --at) {
                byCalls[at] = byCalls[at - 1];
            }
            byCalls[at] = one;
        }
        int width = Math.max(5, String.valueOf(byCalls[0].calls).length());
        text.append("native calls in ").append(printable(byCalls[0].origin)).append(":\n");
        if (timed) {
            text.append("  ").append(padded("calls", width)).append("     in all       mean     median       99th    longest  native\n");
        }
        for (Native one : byCalls) {
            text.append("  ").append(padded(String.valueOf(one.calls), width));
            if (timed) {
                boolean has = one.buckets != null;
                text.append(padded(has ? duration(one.nanos) : "-", 11)).append(padded(has ? duration(one.mean()) : "-", 11))
                    .append(padded(has ? duration(one.percentile(0.5)) : "-", 11))
                    .append(padded(has ? duration(one.percentile(0.99)) : "-", 11))
                    .append(padded(has ? duration(one.longest) : "-", 11));
            }
            text.append("  ").append(printable(one.signature()));
            if (one.version > 1) text.append(" (version ").append(one.version).append(')');
            text.append('\n');
        }
    }

    /** A count and its noun, plural but for one: 1 call, 13 calls. */
    private static String counted(long count, String noun) {
        return count + noun + (count == 1 ? "" : "s");
    }

    private static String padded(String text, int width) {
        StringBuilder padded = new StringBuilder();
        for (int i = text.length(); i < width; ++i) padded.append(' ');
        return padded.append(text).toString();
    }

    /**
     * A time in the unit that fits it, three figures: 393 ns, 4.70 µs, 50.2 ms,
     * 12.3 s; rounded half up, as {@code %.2f} would, but in whole numbers,
     * since the first String.format of a run loads some 250 classes at exit.
     */
    static String duration(long nanos) {
        if (micro == null) micro = micro();
        if (nanos < 1000) return nanos + " ns";
        long scale = 1000;
        int unit = 1;
        while (unit < 3 && nanos >= 999 * scale + scale / 2) {
            scale *= 1000;
            ++unit;
        }
        int decimals = nanos >= 99950 * (scale / 1000) ? 0 : nanos >= 9995 * (scale / 1000) ? 1 : 2;
        long step = decimals == 0 ? scale : decimals == 1 ? scale / 10 : scale / 100;
        long rounded = nanos / step + (nanos % step * 2 >= step ? 1 : 0);
        StringBuilder figures = new StringBuilder().append(rounded);
        if (decimals > 0) {
            while (figures.length() <= decimals) figures.insert(0, '0');
            figures.insert(figures.length() - decimals, '.');
        }
        return figures.append(' ').append(new String[] {"ns", micro + "s", "ms", "s"}[unit]).toString();
    }

    /** The micro sign where the standard error's encoding has it, else u; found when first needed. */
    private static String micro;

    private static String micro() {
        String encoding = stderrEncoding();
        if (encoding == null) encoding = Charset.defaultCharset().name();
        try {
            return Charset.forName(encoding).newEncoder().canEncode('\u00b5') ? "\u00b5" : "u";
        } catch (RuntimeException e) {
            return "u";
        }
    }

    /** A name as a line shows it: its control characters (a line end in a class's name) as \\uXXXX. */
    static String printable(String text) {
        StringBuilder line = null;
        for (int i = 0; i < text.length(); ++i) {
            char c = text.charAt(i);
            boolean control = c < 0x20 || c == 0x7f || c >= 0x202a && c <= 0x202e || c >= 0x2066 && c <= 0x2069;
            if (control && line == null) line = new StringBuilder(text.substring(0, i));
            if (line == null) continue;
            if (control) {
                line.append(String.format("\\u%04x", (int) c));
            } else {
                line.append(c);
            }
        }
        return line == null ? text : line.toString();
    }

    /**
     * A method as the Java source names it: the class's binary name, the
     * method, and its parameters' types (java.lang's by their simple names):
     * {@code org.sqlite.core.NativeDB.step(long)}.
     */
    static String signature(String owner, String name, String descriptor) {
        StringBuilder signature = new StringBuilder(owner).append('.').append(name).append('(');
        int at = 1;
        for (boolean first = true; at < descriptor.length() && descriptor.charAt(at) != ')'; first = false) {
            int dimensions = 0;
            while (descriptor.charAt(at) == '[') {
                ++dimensions;
                ++at;
            }
            String type;
            char kind = descriptor.charAt(at);
            if (kind == 'L') {
                int end = descriptor.indexOf(';', at);
                if (end < 0) return owner + "." + name + descriptor;  // not a descriptor: as it is
                type = descriptor.substring(at + 1, end).replace('/', '.');
                if (type.startsWith("java.lang.") && type.indexOf('.', 10) < 0) type = type.substring(10);
                at = end + 1;
            } else {
                int primitive = "BCDFIJSZ".indexOf(kind);
                if (primitive < 0) return owner + "." + name + descriptor;
                type = new String[] {"byte", "char", "double", "float", "int", "long", "short", "boolean"}[primitive];
                ++at;
            }
            signature.append(first ? "" : ", ").append(type);
            for (int d = 0; d < dimensions; ++d) signature.append("[]");
        }
        return signature.append(')').toString();
    }

    /**
     * The report as JSON (RFC 8259), in the layout {@value #FORMAT}: the
     * run (process, host, program, start and end, whether it was the last
     * report, the VM, how many natives were wrapped), each native called,
     * the notes.
     */
    static String json(Snapshot snapshot) {
        StringBuilder json = new StringBuilder("{\n  \"format\": ").append(FORMAT).append(",\n  \"runs\": [{\"pid\": ");
        json.append(pid() == null ? "null" : pid()).append(", \"host\": ");
        quoted(json, host()).append(", \"main\": ");
        quoted(json, program()).append(", \"start\": ");
        quoted(json, snapshot.start()).append(", \"end\": ");
        quoted(json, snapshot.end()).append(", \"ended\": ").append(snapshot.last).append(", \"vm\": {\"release\": ");
        quoted(json, property("java.version")).append(", \"vendor\": ");
        quoted(json, property("java.vendor")).append(", \"processor\": ");
        quoted(json, property("os.arch")).append("}, \"wrapped\": ").append(snapshot.wrapped)
            .append("}],\n  \"natives\": [");
        for (int i = 0; i < snapshot.natives.size(); ++i) {
            Native one = snapshot.natives.get(i);
            json.append(i == 0 ? "\n    " : ",\n    ").append("{\"origin\": ");
            quoted(json, one.origin).append(", \"class\": ");
            quoted(json, one.owner).append(", \"name\": ");
            quoted(json, one.name).append(", \"descriptor\": ");
            quoted(json, one.descriptor).append(", \"signature\": ");
            quoted(json, one.signature()).append(", \"fingerprint\": ");
            quoted(json, one.fingerprint).append(", \"version\": ").append(one.version)
                .append(", \"calls\": ").append(one.calls).append(", \"runs\": [").append(one.calls).append(']');
            if (one.buckets != null) {
                json.append(", \"time\": {\"nanos\": ").append(one.nanos).append(", \"longest\": ").append(one.longest)
                    .append(", \"buckets\": [");
                for (int b = 0; b < one.buckets.length; ++b) json.append(b == 0 ? "" : ", ").append(one.buckets[b]);
                json.append("]}");
            }
            json.append('}');
        }
        json.append(snapshot.natives.isEmpty() ? "],\n  \"notes\": [" : "\n  ],\n  \"notes\": [");
        for (int i = 0; i < snapshot.notes.size(); ++i) quoted(json.append(i == 0 ? "\n    " : ",\n    "), snapshot.notes.get(i));
        return json.append(snapshot.notes.isEmpty() ? "]\n}\n" : "\n  ]\n}\n").toString();
    }

    /** A JSON string (RFC 8259): quotes, backslashes and control characters escaped, or null. */
    private static StringBuilder quoted(StringBuilder json, String text) {
        if (text == null) return json.append("null");
        json.append('"');
        for (int i = 0; i < text.length(); ++i) {
            char c = text.charAt(i);
            if (c == '"' || c == '\\') {
                json.append('\\').append(c);
            } else if (c < 0x20 || c >= 0x202a && c <= 0x202e || c >= 0x2066 && c <= 0x2069) {
                json.append(String.format("\\u%04x", (int) c));
            } else {
                json.append(c);
            }
        }
        return json.append('"');
    }

    /** An instant, ISO 8601 in UTC, to the millisecond. */
    private static String instant(long millis) {
        SimpleDateFormat format = new SimpleDateFormat("yyyy-MM-dd'T'HH:mm:ss.SSS'Z'", Locale.ROOT);
        format.setTimeZone(TimeZone.getTimeZone("UTC"));
        return format.format(new Date(millis));
    }

    /**
     * When the VM started (ms): its own start time, from the runtime bean; else
     * ProcessHandle's start of the process (Java 9 and later), which the system
     * gives in clock ticks from a boot time in whole seconds, up to a second off;
     * else when the hook was set up.
     */
    private static long startMillis() {
        try {
            Object bean = Class.forName("java.lang.management.ManagementFactory").getMethod("getRuntimeMXBean").invoke(null);
            // The public interface's method: the bean's class is not public on Java 8.
            return (Long) Class.forName("java.lang.management.RuntimeMXBean").getMethod("getStartTime").invoke(bean);
        } catch (ReflectiveOperationException | RuntimeException | LinkageError e) {
            // No java.management in this image, or not to be read here: below.
        }
        Object start = processInfo("startInstant");
        if (start != null) {
            try {
                return (Long) start.getClass().getMethod("toEpochMilli").invoke(start);
            } catch (ReflectiveOperationException | RuntimeException e) {
                // Below.
            }
        }
        return SET_UP;
    }

    /** The process's id: ProcessHandle's (Java 9 and later), else the VM's name's (pid@host), else null. */
    static String pid() {
        try {
            Class<?> handle = Class.forName("java.lang.ProcessHandle");
            return String.valueOf(handle.getMethod("pid").invoke(handle.getMethod("current").invoke(null)));
        } catch (ReflectiveOperationException | RuntimeException e) {
            // Java 8: below.
        }
        try {
            Object bean = Class.forName("java.lang.management.ManagementFactory").getMethod("getRuntimeMXBean").invoke(null);
            // The public interface's method: the bean's class is not public on Java 8.
            String name = (String) Class.forName("java.lang.management.RuntimeMXBean").getMethod("getName").invoke(bean);
            return name.matches("[0-9]+@.*") ? name.substring(0, name.indexOf('@')) : null;
        } catch (ReflectiveOperationException | RuntimeException | LinkageError e) {
            return null;
        }
    }

    /** The host's name, without a lookup (which could wait at exit): the kernel's, or the environment's; else null. */
    static String host() {
        try {
            FileInputStream in = new FileInputStream("/proc/sys/kernel/hostname");
            try {
                byte[] name = new byte[256];
                int length = Math.max(0, in.read(name));
                String host = new String(name, 0, length, "UTF-8").trim();
                if (!host.isEmpty()) return host;
            } finally {
                in.close();
            }
        } catch (IOException | SecurityException e) {
            // Not Linux, or not to be read under this security manager: below.
        }
        String host = variable("COMPUTERNAME");
        return host != null ? host : variable("HOSTNAME");
    }

    /** The program: its main class or jar, as the VM was told it (the first word of sun.java.command), or null. */
    static String program() {
        String command = property("sun.java.command");
        if (command == null || command.trim().isEmpty()) return null;
        command = command.trim();
        int space = command.indexOf(' ');
        return space < 0 ? command : command.substring(0, space);
    }

    /** One of ProcessHandle.Info's facts, where the VM has it (Java 9 and later), or null. */
    private static Object processInfo(String fact) {
        try {
            Class<?> handle = Class.forName("java.lang.ProcessHandle");
            Class<?> info = Class.forName("java.lang.ProcessHandle$Info");
            Object facts = handle.getMethod("info").invoke(handle.getMethod("current").invoke(null));
            Optional<?> value = (Optional<?>) info.getMethod(fact).invoke(facts);
            return value.isPresent() ? value.get() : null;
        } catch (ReflectiveOperationException | RuntimeException e) {
            return null;
        }
    }

    /**
     * Writes a report to `path`: what is not a regular file (a terminal, a
     * pipe, a FIFO, a device, every path under /dev and /proc, such as
     * /dev/stdout) at its end, as the program's own output is (a FIFO opened
     * for reading too, which never waits for a reader); a regular file whole,
     * into a new file beside it that then replaces it, with its permissions.
     * The text form in the platform's encoding, JSON in UTF-8. What could not
     * be written is said on standard error; returns whether it was written.
     */
    static boolean write(String path, String body, boolean text) {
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
                return true;
            }
            Path file = exists ? given.toRealPath() : given;
            temporary = beside(file);
            Files.write(temporary, bytes);
            if (exists && Files.getFileAttributeView(file, PosixFileAttributeView.class) != null) {
                Files.setPosixFilePermissions(temporary, Files.getPosixFilePermissions(file));
            }
            Files.move(temporary, file, StandardCopyOption.ATOMIC_MOVE, StandardCopyOption.REPLACE_EXISTING);
            return true;
        } catch (IOException | RuntimeException e) {
            try {
                if (temporary != null) Files.deleteIfExists(temporary);
            } catch (IOException ignored) {
                // Said below.
            }
            stderr("NativeWrapper: report=" + path + ": not written (" + reason(e) + ")\n");
            return false;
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
        Path given = Paths.get(expand(path)).toAbsolutePath().normalize();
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
            for (Thread thread : NativeCalls.liveThreads()) {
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
            List<Thread> others = new ArrayList<Thread>();
            for (Thread thread : NativeCalls.liveThreads()) {
                if (thread == Thread.currentThread() || thread.isDaemon()) continue;
                // A thread with no Java frames (DestroyJavaVM, waiting for the
                // last thread to end) calls no one.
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
}
