package org.tolvarin.wrapper;

import java.util.Collections;
import java.util.EnumSet;
import java.util.List;
import java.util.Set;

/**
 * How the tool as a Java agent wraps classes as they load: its option text
 * ({@code -javaagent:native-wrapper.jar=TEXT}) fills it through
 * {@link #with}. Immutable: {@code with} returns a new value.
 */
public final class LoadTimeOptions {
    /** The options it takes. */
    public static final Set<Option> OPTIONS = Collections.unmodifiableSet(EnumSet.of(Option.INCLUDE, Option.EXCLUDE,
                                                                                      Option.JFR, Option.TIME,
                                                                                      Option.REPORT));
    private static final LoadTimeOptions DEFAULTS = new LoadTimeOptions(List.of(), List.of(), false, false, null);

    private final List<String> includes;
    private final List<String> excludes;
    private final boolean jfr;
    private final boolean time;
    private final String report;

    private LoadTimeOptions(List<String> includes, List<String> excludes, boolean jfr, boolean time, String report) {
        this.includes = includes;
        this.excludes = excludes;
        this.jfr = jfr;
        this.time = time;
        this.report = report;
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
        if (option == Option.REPORT && report != null) throw option.invalid(value, "given twice");
        String checked = option.checked(value);
        switch (option) {
            case INCLUDE:
                return new LoadTimeOptions(Option.plus(includes, checked), excludes, jfr, time, report);
            case EXCLUDE:
                return new LoadTimeOptions(includes, Option.plus(excludes, checked), jfr, time, report);
            case JFR:
                return new LoadTimeOptions(includes, excludes, true, time, report);
            case TIME:
                return new LoadTimeOptions(includes, excludes, jfr, true, report);
            case REPORT:
                return new LoadTimeOptions(includes, excludes, jfr, time, checked);
            default:
                throw option.notTaken("the Java agent");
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

    /**
     * Where the report goes: a path, {@code none}, or null for standard error.
     *
     * @return the report option's value, or null
     */
    public String report() {
        return report;
    }
}
