package org.tolvarin.wrapper.runtime;

import java.io.IOException;

/**
 * What the tool as a Java agent needs of the runtime, and the wrappers never
 * call: where the report goes, the notes at its end, and whether the native
 * agent is loaded. This class stays in the tool's jar; only
 * {@link NativeCalls} (and the event) go into outputs, so that none of this
 * is an entry point of a user's program.
 */
public final class AgentAccess {
    private AgentAccess() {}

    /**
     * Sets the runtime up for the tool as a Java agent, before anything is
     * wrapped, and registers once, so that every class a wrapped class's
     * static initializer needs of it is loaded and initialized now.
     *
     * @param report the report's file (its form follows its name), "none"
     *               for no report, or null for standard error
     */
    public static void start(String report) {
        NativeCalls.atLoadTime(report);
        // Never called, so not in the report; what a wrapper's count and time run, run once.
        NativeCalls.add(NativeCalls.counters("", "", "", "()V"), 0, 0);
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
        NativeCalls.checkWritable(path);
    }

    /**
     * What adds notes at exit, once the counts are taken: what it does is never counted.
     *
     * @param notes what calls {@link #note} then
     */
    public static void atExit(Runnable notes) {
        NativeCalls.atExit(notes);
    }

    /**
     * A line for the end of the report: {@code head}, and then, once for
     * each head, the items given with it, in order.
     *
     * @param head what the line says
     * @param item one more thing it lists, or null
     */
    public static void note(String head, String item) {
        NativeCalls.note(head, item);
    }

    /**
     * Whether the tolvarin agent is loaded, by the rule the wrappers use.
     *
     * @return true, false, or null where it cannot be told
     */
    public static Boolean nativeAgentLoaded() {
        return NativeCalls.agentLoaded();
    }
}
