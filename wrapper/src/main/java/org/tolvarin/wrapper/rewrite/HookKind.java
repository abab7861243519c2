package org.tolvarin.wrapper.rewrite;

/**
 * The kinds of hook a wrapper can call, each with the types and descriptors
 * its wrappers are written with: the rewriters ask the kind, never compare
 * the hook's name.
 */
public enum HookKind {
    /**
     * The runtime of a program's classes, {@code NativeCalls}: copied into a
     * package of theirs at build time, on the boot class path at load time.
     * Its counters are an {@code AtomicLongArray}; it also times and records.
     */
    PROGRAM(Protocol.COUNTERS_TYPE, false),
    /**
     * The JDK's own classes' hook inside java.base of a run-time image. Its
     * counters are a plain {@code long[]}, since the first of the JDK's
     * natives run before the atomic classes can; a class registers with its
     * natives' count too, since the first classes register before a method
     * of String can run; and a renamed native is hidden from stack traces,
     * so that its wrapper stands where it stood. It times, but reads the
     * clock itself ({@link Protocol#JDK_CLOCK_READ}), so that no wrapper
     * reads it before the VM may; it records no events.
     */
    JDK(Protocol.JDK_COUNTERS_TYPE, true);

    private static final String TEXT = "Ljava/lang/String;";
    private static final String ERROR = "L" + Protocol.UNBOUND_ERROR + ";";

    private final String countersType;
    private final boolean ofTheJdk;
    private final String count, counters, unbound, add;

    HookKind(String countersType, boolean ofTheJdk) {
        this.countersType = countersType;
        this.ofTheJdk = ofTheJdk;
        this.count = "(" + countersType + "I)V";
        this.counters = "(" + TEXT + TEXT + TEXT + TEXT + (ofTheJdk ? "I" : "") + ")" + countersType;
        this.unbound = "(" + ERROR + countersType + "I)" + ERROR;
        this.add = "(" + countersType + "IJ)V";
    }

    /**
     * The type of a wrapped class's counters field.
     *
     * @return a field descriptor
     */
    public String countersType() {
        return countersType;
    }

    /**
     * {@link Protocol#COUNT}'s descriptor.
     *
     * @return (counters, index) to nothing
     */
    public String countDescriptor() {
        return count;
    }

    /**
     * The descriptor of {@link Protocol#COUNTERS} (and {@link Protocol#TIMED_COUNTERS}).
     *
     * @return (origin, class, fingerprint, methods[, count]) to the counters
     */
    public String countersDescriptor() {
        return counters;
    }

    /**
     * {@link Protocol#UNBOUND}'s descriptor.
     *
     * @return (error, counters, index) to the error to throw
     */
    public String unboundDescriptor() {
        return unbound;
    }

    /**
     * {@link Protocol#ADD}'s descriptor.
     *
     * @return (counters, natives' count + index, nanoseconds, or with the JDK's hook the start) to nothing
     */
    public String addDescriptor() {
        return add;
    }

    /**
     * Whether its wrappers may record events.
     *
     * @return whether the hook has {@link Protocol#JFR}
     */
    public boolean records() {
        return !ofTheJdk;
    }

    /**
     * Whether a timed wrapper gets its start from the hook, which reads the
     * clock only where it may, and hands it back to {@link Protocol#ADD}
     * for the hook to read the clock again: else the wrapper reads
     * {@link Protocol#CLOCK} itself, before and after, and adds the
     * difference.
     *
     * @return whether the hook reads the clock
     */
    public boolean readsTheClock() {
        return ofTheJdk;
    }

    /**
     * Whether a class registers with the number of its natives.
     *
     * @return whether {@link #countersDescriptor()} ends in an int
     */
    public boolean takesNativesCount() {
        return ofTheJdk;
    }

    /**
     * Whether a renamed native is marked {@link Protocol#JDK_HIDDEN}, which
     * only the JDK's own classes honour.
     *
     * @return whether it is
     */
    public boolean hidesRenamedNatives() {
        return ofTheJdk;
    }
}
