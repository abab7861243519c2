package org.tolvarin.wrapper;

import java.util.Collections;
import java.util.EnumSet;
import java.util.List;
import java.util.Set;

/**
 * How the tool as a Java agent wraps classes as they load: which classes
 * (include), where the report goes, and how each class is wrapped, as a jar
 * is ({@link WrapOptions}: exclude, jfr, time). Its option text
 * ({@code -javaagent:native-wrapper.jar=TEXT}) fills it through
 * {@link #with}. Immutable: {@code with} returns a new value.
 */
public final class LoadTimeOptions {
    /** The options it takes. */
    public static final Set<Option> OPTIONS = Collections.unmodifiableSet(EnumSet.of(Option.INCLUDE, Option.EXCLUDE,
                                                                                      Option.JFR, Option.TIME,
                                                                                      Option.REPORT, Option.INTERVAL,
                                                                                      Option.JMX));
    private static final LoadTimeOptions DEFAULTS = new LoadTimeOptions(Collections.emptyList(), WrapOptions.defaults(), null, null,
                                                                        false);

    private final List<String> includes;
    private final WrapOptions wrapping;
    private final String report;
    private final String interval;
    private final boolean jmx;

    private LoadTimeOptions(List<String> includes, WrapOptions wrapping, String report, String interval, boolean jmx) {
        this.includes = includes;
        this.wrapping = wrapping;
        this.report = report;
        this.interval = interval;
        this.jmx = jmx;
    }

    /**
     * No option given: every class outside the JDK wrapped, no events, the report on standard error.
     *
     * @return the defaults
     */
    public static LoadTimeOptions defaults() {
        return DEFAULTS;
    }

    /**
     * These options and one more.
     *
     * @param option one of {@link #OPTIONS}
     * @param value  its value, or null for an option that takes none
     * @return the options with it
     * @throws InvalidOption when the value is missing, malformed or not taken, or the report was given already
     */
    public LoadTimeOptions with(Option option, String value) throws InvalidOption {
        if (option == Option.REPORT && report != null || option == Option.INTERVAL && interval != null) {
            throw option.invalid(value, "given twice");
        }
        switch (option) {
            case INCLUDE:
                return new LoadTimeOptions(Option.plus(includes, option.checked(value)), wrapping, report, interval, jmx);
            case REPORT:
                return new LoadTimeOptions(includes, wrapping, option.checked(value), interval, jmx);
            case INTERVAL:
                return new LoadTimeOptions(includes, wrapping, report, option.checked(value), jmx);
            case JMX:
                option.checked(value);
                return new LoadTimeOptions(includes, wrapping, report, interval, true);
            default:
                return new LoadTimeOptions(includes, wrapping.with(option, value), report, interval, jmx);
        }
    }

    /**
     * The include patterns, in the order given.
     *
     * @return the patterns
     */
    public List<String> includes() {
        return includes;
    }

    /**
     * How each class is wrapped: its excludes, jfr, time.
     *
     * @return the options a jar would be wrapped with
     */
    public WrapOptions wrapping() {
        return wrapping;
    }

    /**
     * Where the report goes: a path, {@code none}, or null for standard error.
     *
     * @return the report option's value, or null
     */
    public String report() {
        return report;
    }

    /**
     * How often the report is written again, or null for only at exit.
     *
     * @return the interval option's value (10s, 500ms, 2m, 1h), or null
     */
    public String interval() {
        return interval;
    }

    /**
     * Whether the MBean is registered.
     *
     * @return whether jmx was given
     */
    public boolean jmx() {
        return jmx;
    }
}
