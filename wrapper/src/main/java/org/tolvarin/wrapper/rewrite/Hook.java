package org.tolvarin.wrapper.rewrite;

import java.util.Objects;

/**
 * The hook that wrappers call: its kind and its class.
 */
public final class Hook {
    private final HookKind kind;
    private final String name;

    /**
     * A hook of these parts.
     *
     * @param kind the kind, which gives the types and descriptors
     * @param name its internal name
     */
    public Hook(HookKind kind, String name) {
        this.kind = kind;
        this.name = name;
    }

    /** @return the kind, which gives the types and descriptors */
    public HookKind kind() {
        return kind;
    }

    /** @return its internal name */
    public String name() {
        return name;
    }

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

    @Override
    public boolean equals(Object o) {
        if (!(o instanceof Hook)) return false;
        Hook other = (Hook) o;
        return Objects.equals(kind, other.kind) && Objects.equals(name, other.name);
    }

    @Override
    public int hashCode() {
        return Objects.hash(kind, name);
    }

    @Override
    public String toString() {
        return "Hook[kind=" + kind + ", name=" + name + "]";
    }
}
