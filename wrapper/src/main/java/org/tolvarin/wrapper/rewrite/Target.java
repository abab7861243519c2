package org.tolvarin.wrapper.rewrite;

import java.util.Objects;

/**
 * What one run's wrappers call: the hook, the Flight Recorder event class
 * (or none), and whether they time their natives. A kind of hook that
 * records no events takes none.
 */
public final class Target {
    private final Hook hook;
    private final String event;
    private final boolean timed;

    /**
     * A target of these parts.
     *
     * @param hook the hook
     * @param event the event class's internal name, or null
     * @param timed whether the wrappers sum their natives' time
     */
    public Target(Hook hook, String event, boolean timed) {
        if (!hook.kind().records() && event != null) {
            throw new IllegalArgumentException(hook.kind() + "'s hook records no events");
        }
        this.hook = hook;
        this.event = event;
        this.timed = timed;
    }

    /** @return the hook */
    public Hook hook() {
        return hook;
    }

    /** @return the event class's internal name, or null */
    public String event() {
        return event;
    }

    /** @return whether the wrappers sum their natives' time */
    public boolean timed() {
        return timed;
    }

    /**
     * The wrappers of a run-time image's classes: counted, and timed where asked.
     *
     * @param timed whether they time their natives
     * @return the target
     */
    public static Target jdk(boolean timed) {
        return new Target(Hook.jdk(), null, timed);
    }

    @Override
    public boolean equals(Object o) {
        if (!(o instanceof Target)) return false;
        Target other = (Target) o;
        return Objects.equals(hook, other.hook) && Objects.equals(event, other.event) && timed == other.timed;
    }

    @Override
    public int hashCode() {
        return Objects.hash(hook, event, timed);
    }

    @Override
    public String toString() {
        return "Target[hook=" + hook + ", event=" + event + ", timed=" + timed + "]";
    }
}
