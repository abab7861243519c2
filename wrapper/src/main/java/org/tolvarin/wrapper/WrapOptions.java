package org.tolvarin.wrapper;

import java.util.Collections;
import java.util.EnumSet;
import java.util.List;
import java.util.Set;

/**
 * How jars and folders are wrapped ({@link NativeWrapper#wrap}): the
 * command's {@code wrap} and the Maven plugin's goal each fill it through
 * {@link #with}. Immutable: {@code with} returns a new value.
 */
public final class WrapOptions {
    /** The options it takes. */
    public static final Set<Option> OPTIONS = Collections.unmodifiableSet(EnumSet.of(Option.EXCLUDE, Option.JFR,
                                                                                      Option.TIME));
    private static final WrapOptions DEFAULTS = new WrapOptions(Collections.emptyList(), false, false);

    private final List<String> excludes;
    private final boolean jfr;
    private final boolean time;

    private WrapOptions(List<String> excludes, boolean jfr, boolean time) {
        this.excludes = excludes;
        this.jfr = jfr;
        this.time = time;
    }

    /**
     * No option given: every native wrapped, counted only.
     *
     * @return the defaults
     */
    public static WrapOptions defaults() {
        return DEFAULTS;
    }

    /**
     * These options and one more.
     *
     * @param option one of {@link #OPTIONS}
     * @param value  its value, or null for an option that takes none
     * @return the options with it
     * @throws InvalidOption when the value is missing, malformed or not taken
     */
    public WrapOptions with(Option option, String value) throws InvalidOption {
        String checked = option.checked(value);
        switch (option) {
            case EXCLUDE:
                return new WrapOptions(Option.plus(excludes, checked), jfr, time);
            case JFR:
                return new WrapOptions(excludes, true, time);
            case TIME:
                return new WrapOptions(excludes, jfr, true);
            default:
                throw option.notTaken("wrap");
        }
    }

    /**
     * The exclude patterns, in the order given.
     *
     * @return the patterns
     */
    public List<String> excludes() {
        return excludes;
    }

    /**
     * Whether the wrappers record Flight Recorder events.
     *
     * @return whether jfr was given
     */
    public boolean jfr() {
        return jfr;
    }

    /**
     * Whether the wrappers also sum the wall time spent in each native.
     *
     * @return whether time was given
     */
    public boolean time() {
        return time;
    }
}
