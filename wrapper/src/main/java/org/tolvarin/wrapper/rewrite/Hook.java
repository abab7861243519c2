package org.tolvarin.wrapper.rewrite;

/**
 * The hook that wrappers call: its kind and its class.
 *
 * @param kind the kind, which gives the types and descriptors
 * @param name its internal name
 */
public record Hook(HookKind kind, String name) {
    private static final Hook JDK = new Hook(HookKind.JDK, Protocol.JDK_HOOK);

    /**
     * A program's hook.
     *
     * @param name its internal name: the tool's own at load time, a copy in the output's package at build time
     * @return the hook
     */
    public static Hook program(String name) {
        return new Hook(HookKind.PROGRAM, name);
    }

    /**
     * The hook inside java.base of a run-time image.
     *
     * @return the hook
     */
    public static Hook jdk() {
        return JDK;
    }
}
