package org.tolvarin.wrapper;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

/**
 * How the tool wraps, one value for every front end: the command line, the
 * Java agent's option text and the Maven plugin each fill it through
 * {@link #with}, in their own syntax, so that an option is defined, checked
 * and refused in one place. Immutable: {@code with} returns a new value.
 */
public final class Options {
    /** The options, by the names the Java agent's option text gives them. */
    public enum Option {
        /** Load time: wrap the classes a pattern names (without any, every class outside the JDK). */
        INCLUDE("include", true),
        /** Copy (at load time: load) the classes a pattern names unchanged. */
        EXCLUDE("exclude", true),
        /** The wrappers also record a Flight Recorder event for each call. */
        JFR("jfr", false),
        /** The wrappers also sum the wall time spent in each native. */
        TIME("time", false),
        /** Load time: where the report goes, a file's path or {@code none}. */
        REPORT("report", true),
        /** A run-time image: the agent it carries in its lib folder and starts by itself. */
        AGENT("agent", true),
        /** A run-time image: the modules it holds (with those they need), comma-separated. */
        MODULES("modules", true);

        private final String key;
        private final boolean takesValue;

        Option(String key, boolean takesValue) {
            this.key = key;
            this.takesValue = takesValue;
        }

        /**
         * Its name.
         *
         * @return the name, as in {@code include=PATTERN}
         */
        public String key() {
            return key;
        }

        /**
         * The option of a name, or null.
         *
         * @param key the name, exactly
         * @return the option, or null if no option has that name
         */
        public static Option named(String key) {
            for (Option option : values()) {
                if (option.key.equals(key)) return option;
            }
            return null;
        }
    }

    /**
     * An option given a value it does not take. Its message names both
     * ({@code exclude a.*.b: not a class name, package.* or package.**});
     * a front end that names options in its own syntax takes the reason.
     */
    public static final class Invalid extends Exception {
        private static final long serialVersionUID = 1L;
        /** Why the value is not taken. */
        private final String reason;

        Invalid(Option option, String value, String reason) {
            super(option.key + (value == null ? "" : " " + value) + ": " + reason);
            this.reason = reason;
        }

        /**
         * Why the value is not taken.
         *
         * @return the reason, in a few words
         */
        public String reason() {
            return reason;
        }
    }

    private static final Options DEFAULTS = new Options(List.of(), List.of(), false, false, null, null, List.of());

    private final List<String> includes;
    private final List<String> excludes;
    private final boolean jfr;
    private final boolean time;
    private final String report;
    private final String agent;
    private final List<String> modules;

    private Options(List<String> includes, List<String> excludes, boolean jfr, boolean time, String report,
                    String agent, List<String> modules) {
        this.includes = includes;
        this.excludes = excludes;
        this.jfr = jfr;
        this.time = time;
        this.report = report;
        this.agent = agent;
        this.modules = modules;
    }

    /**
     * No option given: every native wrapped, no events, the report on standard error.
     *
     * @return the defaults
     */
    public static Options defaults() {
        return DEFAULTS;
    }

    /**
     * These options and one more.
     *
     * @param option the option
     * @param value  its value, or null for an option that takes none
     * @return the options with it
     * @throws Invalid when the value is missing, malformed or not taken, or
     *                 the option may be given once and was already
     */
    public Options with(Option option, String value) throws Invalid {
        if (option == Option.REPORT && report != null || option == Option.AGENT && agent != null
            || option == Option.MODULES && !modules.isEmpty()) {
            throw new Invalid(option, value, "given twice");
        }
        if (option.takesValue && value == null) throw new Invalid(option, null, "needs a value");
        if (!option.takesValue && value != null) throw new Invalid(option, value, "takes no value");
        switch (option) {
            case INCLUDE:
            case EXCLUDE:
                if (!ClassPattern.isWellFormed(value)) throw new Invalid(option, value, ClassPattern.MALFORMED);
                return option == Option.INCLUDE
                       ? new Options(plus(includes, value), excludes, jfr, time, report, agent, modules)
                       : new Options(includes, plus(excludes, value), jfr, time, report, agent, modules);
            case JFR:
                return new Options(includes, excludes, true, time, report, agent, modules);
            case TIME:
                return new Options(includes, excludes, jfr, true, report, agent, modules);
            case MODULES:
                return new Options(includes, excludes, jfr, time, report, agent, moduleNames(value));
            default:
                if (value.isEmpty()) throw new Invalid(option, value, "needs a value");
                return option == Option.AGENT ? new Options(includes, excludes, jfr, time, report, value, modules)
                                              : new Options(includes, excludes, jfr, time, value, agent, modules);
        }
    }

    /** A list of module names, each checked (a name is Java identifiers joined by dots). */
    private static List<String> moduleNames(String value) throws Invalid {
        List<String> names = new ArrayList<>();
        for (String name : value.split(",", -1)) {
            boolean wellFormed = !name.isEmpty();
            for (String part : name.split("\\.", -1)) {
                wellFormed &= !part.isEmpty() && Character.isJavaIdentifierStart(part.charAt(0))
                              && part.chars().allMatch(Character::isJavaIdentifierPart);
            }
            if (!wellFormed) throw new Invalid(Option.MODULES, value, "not a module name: \"" + name + "\"");
            if (!names.contains(name)) names.add(name);
        }
        return Collections.unmodifiableList(names);
    }

    private static List<String> plus(List<String> list, String item) {
        List<String> longer = new ArrayList<>(list);
        longer.add(item);
        return Collections.unmodifiableList(longer);
    }

    /**
     * The include patterns, in the order given.
     *
     * @return the patterns (load time only)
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
     * The agent a run-time image carries and starts, or null.
     *
     * @return the agent option's value: a library's path
     */
    public String agent() {
        return agent;
    }

    /**
     * The modules a run-time image holds, in the order given; empty for every one the JDK has.
     *
     * @return the module names
     */
    public List<String> modules() {
        return modules;
    }

    /**
     * Where the report goes at load time: a path, {@code none}, or null for standard error.
     *
     * @return the report option's value, or null
     */
    public String report() {
        return report;
    }
}
