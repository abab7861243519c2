package org.tolvarin.wrapper.report;

import java.util.Comparator;
import java.util.List;

/**
 * A report, as {@code docs/report.schema.json} (format {@value #FORMAT})
 * names its parts: the runs it holds (one as a program writes it, several
 * once merged), each native called, and the notes. Its natives are in the
 * runtime's order: by origin, class, version, name and descriptor.
 *
 * @param runs    the runs, in the order they were given
 * @param natives each native called in any of them
 * @param notes   the notes, each once, without their "native calls: "
 */
record Report(List<Run> runs, List<Native> natives, List<String> notes) {
    /** The layout of the JSON form this tool reads and writes. */
    static final int FORMAT = 2;

    /**
     * One run of a program: its process, when, on what VM, how many natives it had wrapped.
     *
     * @param pid     the process's id, or null
     * @param host    the host's name, or null
     * @param main    the main class or jar, or null
     * @param start   when it started, ISO 8601 in UTC
     * @param end     when the report was taken
     * @param ended   whether it is the report at exit
     * @param vm      the VM
     * @param wrapped how many natives the classes that registered had wrapped
     */
    record Run(Long pid, String host, String main, String start, String end, boolean ended, Vm vm,
                      long wrapped) {}

    /**
     * The VM of a run.
     *
     * @param release   java.version
     * @param vendor    java.vendor
     * @param processor os.arch
     */
    record Vm(String release, String vendor, String processor) {}

    /**
     * One native called: where it is, which version of its class, its calls in all and in each run, and its time.
     *
     * @param origin      the jar's or folder's file name, or the module's
     * @param owner       the class's binary name
     * @param name        the native's name
     * @param descriptor  its method descriptor
     * @param signature   as the Java source names it: class, name, parameters' types
     * @param fingerprint what tells two class files of one name and origin apart
     * @param version     1, or which other version of its class
     * @param calls       its calls in all runs
     * @param runs        its calls in each run
     * @param time        how long its calls took, or null without time
     */
    record Native(String origin, String owner, String name, String descriptor, String signature,
                         String fingerprint, int version, long calls, long[] runs, Time time) {
        /** The same native in another report: same origin, class, name, descriptor and fingerprint. */
        List<String> key() {
            return List.of(origin, owner, name, descriptor, fingerprint);
        }

        /** The native as the runtime's text lists it: its signature, and any version but the first. */
        String shown() {
            return version > 1 ? signature + " (version " + version + ")" : signature;
        }

        /** Its mean time a call (ns), as the runtime gives it. */
        long mean() {
            return time.nanos() / calls;
        }

        /**
         * The time of the call at this fraction of them (ns): the upper bound
         * of the bucket that holds it, at most the longest, as the runtime
         * computes it.
         */
        long percentile(double fraction) {
            long[] buckets = time.buckets();
            long rank = Math.max(1, (long) Math.ceil(fraction * calls)), seen = 0;
            for (int b = 0; b < buckets.length; ++b) {
                seen += buckets[b];
                if (seen >= rank) return Math.min(time.longest(), b == buckets.length - 1 ? time.longest() : (2L << b) - 1);
            }
            return time.longest();
        }
    }

    /**
     * How long a native's calls took.
     *
     * @param nanos   all its calls together (ns)
     * @param longest the longest call (ns)
     * @param buckets its calls by length: bucket b from 2^b ns to 2^(b+1) ns, the last every longer one
     */
    record Time(long nanos, long longest, long[] buckets) {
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
