package org.tolvarin.boot.runtime;

/** The runtime's report, as the hook calls it: declared as {@link NativeCalls} is, for the same reason. */
public final class NativeCallsReport {
    private NativeCallsReport() {}

    /** The last report now, unless it was written. */
    public static void last() {
        throw new UnsupportedOperationException();
    }
}
