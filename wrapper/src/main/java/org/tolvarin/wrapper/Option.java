package org.tolvarin.wrapper;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

import org.tolvarin.wrapper.runtime.AgentAccess;

/**
 * The tool's options, by the names every front end gives them: the command
 * line as {@code --exclude}, the Java agent as {@code exclude=}, the Maven
 * plugin as a parameter. Each job's options value ({@link WrapOptions},
 * {@link ImageOptions}, {@link LoadTimeOptions}) takes those of its job and
 * checks them here, so that an option is checked and refused in one place.
 */
public enum Option {
    /** Load time: wrap the classes a pattern names (without any, every class outside the JDK). */
    INCLUDE("include", true, true),
    /** Copy (at load time: load) the classes a pattern names unchanged. */
    EXCLUDE("exclude", true, true),
    /** The wrappers also record a Flight Recorder event for each call. */
    JFR("jfr", false, false),
    /** The wrappers also sum the wall time spent in each native. */
    TIME("time", false, false),
    /** Load time: where the report goes, a file's path or {@code none}. */
    REPORT("report", true, false),
    /** Load time: the report written again, whole, at this interval (10s, 500ms, 2m, 1h), not only at exit. */
    INTERVAL("interval", true, false),
    /** Load time: the MBean org.tolvarin:type=NativeCalls in the platform MBean server, live counts and reset. */
    JMX("jmx", false, false),
    /** A run-time image: the agent it carries in its lib folder and starts by itself. */
    AGENT("agent", true, false),
    /** A run-time image: the modules it holds (with those they need), comma-separated. */
    MODULES("modules", true, false);

    private final String key;
    private final boolean takesValue, repeatable;

    Option(String key, boolean takesValue, boolean repeatable) {
        this.key = key;
        this.takesValue = takesValue;
        this.repeatable = repeatable;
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
     * Whether it takes a value.
     *
     * @return true for {@code exclude PATTERN}, false for {@code jfr}
     */
    public boolean takesValue() {
        return takesValue;
    }

    /**
     * Whether it may be given more than once, each adding to the others.
     *
     * @return true for the patterns
     */
    public boolean repeatable() {
        return repeatable;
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

    /** A value checked for its presence and its form: a pattern well formed, a path not empty. */
    String checked(String value) throws InvalidOption {
        if (takesValue && (value == null || value.isEmpty() && (this == REPORT || this == AGENT))) {
            throw invalid(value, "needs a value");
        }
        if (!takesValue && value != null) throw invalid(value, "takes no value");
        if ((this == INCLUDE || this == EXCLUDE) && !ClassPattern.isWellFormed(value)) {
            throw invalid(value, ClassPattern.MALFORMED);
        }
        if (this == INTERVAL && AgentAccess.duration(value) <= 0) {
            throw invalid(value, "not a duration: digits and ms, s, m or h (10s)");
        }
        return value;
    }

    /** Its value refused, for a reason. */
    InvalidOption invalid(String value, String reason) {
        return new InvalidOption(this, value, reason);
    }

    /** An option its job does not take: a front end offers only those it takes, so this is the tool's fault. */
    IllegalArgumentException notTaken(String job) {
        return new IllegalArgumentException(key + " is not an option of " + job);
    }

    /** A list with one more item, unmodifiable. */
    static List<String> plus(List<String> list, String item) {
        List<String> longer = new ArrayList<>(list);
        longer.add(item);
        return Collections.unmodifiableList(longer);
    }
}
