package org.tolvarin.wrapper.rewrite;

/**
 * What one run's wrappers call: the hook, the Flight Recorder event class
 * (or none), and whether they time their natives. A kind of hook that
 * neither times nor records takes neither.
 *
 * @param hook  the hook
 * @param event the event class's internal name, or null
 * @param timed whether the wrappers sum their natives' time
 */
public record Target(Hook hook, String event, boolean timed) {
    /**
     * A target, checked.
     *
     * @param hook  the hook
     * @param event the event class's internal name, or null
     * @param timed whether the wrappers sum their natives' time
     */
    public Target {
        if (!hook.kind().timesAndRecords() && (event != null || timed)) {
            throw new IllegalArgumentException(hook.kind() + "'s hook neither times nor records");
        }
    }

    /**
     * The wrappers of a run-time image's classes: counted only.
     *
     * @return the target
     */
    public static Target jdk() {
        return new Target(Hook.jdk(), null, false);
    }
}
