package org.tolvarin.wrapper.report;

import java.util.Arrays;
import java.util.Comparator;
import java.util.List;

/**
 * A report, as {@code docs/report.schema.json} (format {@value #FORMAT})
 * names its parts: the runs it holds (one as a program writes it, several
 * once merged), each native called, and the notes. Its natives are in the
 * runtime's order: by origin, class, version, name and descriptor.
 */
final class Report {
    private final List<Run> runs;
    private final List<Native> natives;
    private final List<String> notes;

    /**
     * A report of these parts.
     *
     * @param runs the runs, in the order they were given
     * @param natives each native called in any of them
     * @param notes the notes, each once, without their "native calls: "
     */
    Report(List<Run> runs, List<Native> natives, List<String> notes) {
        this.runs = runs;
        this.natives = natives;
        this.notes = notes;
    }

    /** @return the runs, in the order they were given */
    public List<Run> runs() {
        return runs;
    }

    /** @return each native called in any of them */
    public List<Native> natives() {
        return natives;
    }

    /** @return the notes, each once, without their "native calls: " */
    public List<String> notes() {
        return notes;
    }

    /** The layout of the JSON form this tool reads and writes. */
    static final int FORMAT = 2;

    /**
     * One run of a program: its process, when, on what VM, how many natives it had wrapped.
     */
    static final class Run {
        private final Long pid;
        private final String host;
        private final String main;
        private final String start;
        private final String end;
        private final boolean ended;
        private final Vm vm;
        private final long wrapped;

        /**
         * A run of these parts.
         *
         * @param pid the process's id, or null
         * @param host the host's name, or null
         * @param main the main class or jar, or null
         * @param start when it started, ISO 8601 in UTC
         * @param end when the report was taken
         * @param ended whether it is the report at exit
         * @param vm the VM
         * @param wrapped how many natives the classes that registered had wrapped
         */
        Run(Long pid, String host, String main, String start, String end, boolean ended, Vm vm, long wrapped) {
            this.pid = pid;
            this.host = host;
            this.main = main;
            this.start = start;
            this.end = end;
            this.ended = ended;
            this.vm = vm;
            this.wrapped = wrapped;
        }

        /** @return the process's id, or null */
        public Long pid() {
            return pid;
        }

        /** @return the host's name, or null */
        public String host() {
            return host;
        }

        /** @return the main class or jar, or null */
        public String main() {
            return main;
        }

        /** @return when it started, ISO 8601 in UTC */
        public String start() {
            return start;
        }

        /** @return when the report was taken */
        public String end() {
            return end;
        }

        /** @return whether it is the report at exit */
        public boolean ended() {
            return ended;
        }

        /** @return the VM */
        public Vm vm() {
            return vm;
        }

        /** @return how many natives the classes that registered had wrapped */
        public long wrapped() {
            return wrapped;
        }
    }

    /**
     * The VM of a run.
     */
    static final class Vm {
        private final String release;
        private final String vendor;
        private final String processor;

        /**
         * A vm of these parts.
         *
         * @param release java.version
         * @param vendor java.vendor
         * @param processor os.arch
         */
        Vm(String release, String vendor, String processor) {
            this.release = release;
            this.vendor = vendor;
            this.processor = processor;
        }

        /** @return java.version */
        public String release() {
            return release;
        }

        /** @return java.vendor */
        public String vendor() {
            return vendor;
        }

        /** @return os.arch */
        public String processor() {
            return processor;
        }
    }

    /**
     * One native called: where it is, which version of its class, its calls in all and in each run, and its time.
     */
    static final class Native {
        private final String origin;
        private final String owner;
        private final String name;
        private final String descriptor;
        private final String signature;
        private final String fingerprint;
        private final int version;
        private final long calls;
        private final long[] runs;
        private final Time time;

        /**
         * A native of these parts.
         *
         * @param origin the jar's or folder's file name, or the module's
         * @param owner the class's binary name
         * @param name the native's name
         * @param descriptor its method descriptor
         * @param signature as the Java source names it: class, name, parameters' types
         * @param fingerprint what tells two class files of one name and origin apart
         * @param version 1, or which other version of its class
         * @param calls its calls in all runs
         * @param runs its calls in each run
         * @param time how long its calls took, or null without time
         */
        Native(String origin, String owner, String name, String descriptor, String signature, String fingerprint,
               int version, long calls, long[] runs, Time time) {
            this.origin = origin;
            this.owner = owner;
            this.name = name;
            this.descriptor = descriptor;
            this.signature = signature;
            this.fingerprint = fingerprint;
            this.version = version;
            this.calls = calls;
            this.runs = runs;
            this.time = time;
        }

        /** @return the jar's or folder's file name, or the module's */
        public String origin() {
            return origin;
        }

        /** @return the class's binary name */
        public String owner() {
            return owner;
        }

        /** @return the native's name */
        public String name() {
            return name;
        }

        /** @return its method descriptor */
        public String descriptor() {
            return descriptor;
        }

        /** @return as the Java source names it: class, name, parameters' types */
        public String signature() {
            return signature;
        }

        /** @return what tells two class files of one name and origin apart */
        public String fingerprint() {
            return fingerprint;
        }

        /** @return 1, or which other version of its class */
        public int version() {
            return version;
        }

        /** @return its calls in all runs */
        public long calls() {
            return calls;
        }

        /** @return its calls in each run */
        public long[] runs() {
            return runs;
        }

        /** @return how long its calls took, or null without time */
        public Time time() {
            return time;
        }

        /** The same native in another report: same origin, class, name, descriptor and fingerprint. */
        List<String> key() {
            return Arrays.asList(origin, owner, name, descriptor, fingerprint);
        }

        /** The native as the runtime's text lists it: its signature, and any version but the first. */
        String shown() {
            return version > 1 ? signature + " (version " + version + ")" : signature;
        }

        /**
         * How many of its calls were timed: all of a program's; of a JDK
         * image's, those after the VM's first phase of start-up.
         */
        long timedCalls() {
            long timed = 0;
            for (long inBucket : time.buckets()) timed += inBucket;
            return timed;
        }

        /** Its mean time a timed call (ns), as the runtime gives it. */
        long mean() {
            return time.nanos() / Math.max(1, timedCalls());
        }

        /**
         * The time of the timed call at this fraction of them (ns): the upper bound
         * of the bucket that holds it, at most the longest, as the runtime
         * computes it.
         */
        long percentile(double fraction) {
            long[] buckets = time.buckets();
            long rank = Math.max(1, (long) Math.ceil(fraction * timedCalls())), seen = 0;
            for (int b = 0; b < buckets.length; ++b) {
                seen += buckets[b];
                if (seen >= rank) return Math.min(time.longest(), b == buckets.length - 1 ? time.longest() : (2L << b) - 1);
            }
            return time.longest();
        }
    }

    /**
     * How long a native's calls took.
     */
    static final class Time {
        private final long nanos;
        private final long longest;
        private final long[] buckets;

        /**
         * A time of these parts.
         *
         * @param nanos all its calls together (ns)
         * @param longest the longest call (ns)
         * @param buckets its calls by length: bucket b from 2^b ns to 2^(b+1) ns, the last every longer one
         */
        Time(long nanos, long longest, long[] buckets) {
            this.nanos = nanos;
            this.longest = longest;
            this.buckets = buckets;
        }

        /** @return all its calls together (ns) */
        public long nanos() {
            return nanos;
        }

        /** @return the longest call (ns) */
        public long longest() {
            return longest;
        }

        /** @return its calls by length: bucket b from 2^b ns to 2^(b+1) ns, the last every longer one */
        public long[] buckets() {
            return buckets;
        }

        /** How many buckets a time has. */
        static final int BUCKETS = 32;
    }

    /**
     * The runtime's order of natives: by origin, class, version, name and
     * descriptor (then fingerprint, so that any two differ). A class, not a
     * lambda: the Java agent sorts in a shutdown hook, and spins nothing.
     */
    static final class Order implements Comparator<Native> {
        @Override
        public int compare(Native one, Native other) {
            int order = one.origin().compareTo(other.origin());
            if (order == 0) order = one.owner().compareTo(other.owner());
            if (order == 0) order = Integer.compare(one.version(), other.version());
            if (order == 0) order = one.name().compareTo(other.name());
            if (order == 0) order = one.descriptor().compareTo(other.descriptor());
            return order != 0 ? order : one.fingerprint().compareTo(other.fingerprint());
        }
    }

    /** Whether any native has its time. */
    boolean timed() {
        for (Native one : natives) {
            if (one.time() != null) return true;
        }
        return false;
    }

    /** All the calls. */
    long calls() {
        long calls = 0;
        for (Native one : natives) calls += one.calls();
        return calls;
    }

    /** All the time in natives (ns). */
    long nanos() {
        long nanos = 0;
        for (Native one : natives) nanos += one.time() == null ? 0 : one.time().nanos();
        return nanos;
    }
}
