package org.tolvarin.wrapper.runtime;

import java.io.IOException;
import java.util.concurrent.atomic.AtomicLongArray;

/**
 * What the tool as a Java agent needs of the runtime, and the wrappers never
 * call: where the report goes and how, the notes at its end, whether the
 * native agent is loaded, and that the agent registered the prefix itself.
 * This class stays in the tool's jar; only the runtime's other classes go
 * into outputs, so that none of this is an entry point of a user's program.
 */
public final class AgentAccess {
    private AgentAccess() {}

    /**
     * Sets the runtime up for the tool as a Java agent, before anything is
     * wrapped, and registers once, so that every class a wrapped class's
     * static initializer needs of it is loaded and initialized now.
     *
     * @param report   the report's file (its form follows its name), "none"
     *                 for no report, or null for standard error
     * @param interval how often the report is written again (ms), or 0
     * @param jmx      whether the MBean is registered
     * @param forms    what renders the forms the runtime does not write (CSV, HTML)
     */
    public static void start(String report, long interval, boolean jmx, NativeCallsReport.Renderer forms) {
        NativeCallsReport.atLoadTime(report, interval, jmx, forms);
        NativeCalls.unnamedModule();
        // Never called, so not in the report; what a wrapper's count and time run, run once.
        AtomicLongArray counters = NativeCalls.timedCounters("", "", "", "m\n()V\n");
        NativeCalls.count(counters, 0);
        NativeCalls.add(counters, 1, 0);
    }

    /**
     * A report that says nothing was wrapped, at exit, where no class
     * registered by then: so that a run that wraps nothing leaves no report
     * of an earlier one behind.
     *
     * @param report the report's file, as for {@link #start}
     */
    public static void reportEvenIfNothingIsWrapped(String report) {
        NativeCallsReport.atExitEvenIfNothingIsWrapped(report);
    }

    /**
     * How often a duration's text asks for (10s, 500ms, 2m, 1h), in ms.
     *
     * @param text the duration
     * @return its milliseconds, or -1 where it is not one
     */
    public static long duration(String text) {
        return NativeCallsReport.duration(text);
    }

    /**
     * Checks at the start that the report could be written to `path` as it
     * will be at exit: where a regular file goes, a file is made beside it
     * and removed.
     *
     * @param path the report's file
     * @throws IOException with the system's reason when it could not
     */
    public static void checkReport(String path) throws IOException {
        NativeCallsReport.checkWritable(path);
    }

    /**
     * What adds notes at exit, once the counts are taken: what it does is never counted.
     *
     * @param notes what calls {@link #note} then
     */
    public static void atExit(Runnable notes) {
        NativeCallsReport.atExit(notes);
    }

    /**
     * A line for the end of the report: {@code head}, and then, once for
     * each head, the items given with it, in order.
     *
     * @param head what the line says
     * @param item one more thing it lists, or null
     */
    public static void note(String head, String item) {
        NativeCallsReport.note(head, item);
    }

    /**
     * Whether the tolvarin agent is loaded, by the rule the wrappers use.
     *
     * @return true, false, or null where it cannot be told
     */
    public static Boolean nativeAgentLoaded() {
        return NativeCalls.agentLoaded();
    }

    /**
     * Tells every copy of the hook in the VM that the tool as a Java agent
     * registered the prefix itself, so that a wrapper whose native did not
     * bind throws the VM's error as it is, as with the native agent. Called
     * after {@link #start}, which makes the registry.
     */
    public static void prefixRegistered() {
        NativeCalls.claim(NativeCalls.JAVA_AGENT_PREFIX);
    }
}
