package org.tolvarin.wrapper;

import java.util.ArrayList;
import java.util.Collections;
import java.util.EnumSet;
import java.util.List;
import java.util.Set;

/**
 * How a JDK run-time image is made ({@link NativeWrapper#image}): the
 * command's {@code image} fills it through {@link #with}. Immutable:
 * {@code with} returns a new value.
 */
public final class ImageOptions {
    /** The options it takes. */
    public static final Set<Option> OPTIONS = Collections.unmodifiableSet(EnumSet.of(Option.EXCLUDE, Option.AGENT,
                                                                                      Option.MODULES, Option.TIME));
    private static final ImageOptions DEFAULTS = new ImageOptions(Collections.emptyList(), null, Collections.emptyList(),
                                                                  false);

    private final List<String> excludes;
    private final String agent;
    private final List<String> modules;
    private final boolean time;

    private ImageOptions(List<String> excludes, String agent, List<String> modules, boolean time) {
        this.excludes = excludes;
        this.agent = agent;
        this.modules = modules;
        this.time = time;
    }

    /**
     * No option given: every module, every native wrapped and counted, not timed, no agent inside.
     *
     * @return the defaults
     */
    public static ImageOptions defaults() {
        return DEFAULTS;
    }

    /**
     * These options and one more.
     *
     * @param option one of {@link #OPTIONS}
     * @param value  its value
     * @return the options with it
     * @throws InvalidOption when the value is missing or malformed, or the option was given already
     */
    public ImageOptions with(Option option, String value) throws InvalidOption {
        if (option == Option.AGENT && agent != null || option == Option.MODULES && !modules.isEmpty()) {
            throw option.invalid(value, "given twice");
        }
        String checked = option.checked(value);
        switch (option) {
            case EXCLUDE:
                return new ImageOptions(Option.plus(excludes, checked), agent, modules, time);
            case AGENT:
                return new ImageOptions(excludes, checked, modules, time);
            case MODULES:
                return new ImageOptions(excludes, agent, moduleNames(checked), time);
            case TIME:
                return new ImageOptions(excludes, agent, modules, true);
            default:
                throw option.notTaken("image");
        }
    }

    /** A list of module names, each checked (a name is Java identifiers joined by dots). */
    private static List<String> moduleNames(String value) throws InvalidOption {
        List<String> names = new ArrayList<>();
        for (String name : value.split(",", -1)) {
            boolean wellFormed = !name.isEmpty();
            for (String part : name.split("\\.", -1)) {
                wellFormed &= !part.isEmpty() && Character.isJavaIdentifierStart(part.charAt(0))
                              && part.chars().allMatch(Character::isJavaIdentifierPart);
            }
            if (!wellFormed) throw Option.MODULES.invalid(value, "not a module name: \"" + name + "\"");
            if (!names.contains(name)) names.add(name);
        }
        return Collections.unmodifiableList(names);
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
     * The agent the image carries and starts, or null.
     *
     * @return the agent option's value: a library's path
     */
    public String agent() {
        return agent;
    }

    /**
     * The modules the image holds, in the order given; empty for every one the JDK has.
     *
     * @return the module names
     */
    public List<String> modules() {
        return modules;
    }

    /**
     * Whether the JDK's wrappers also time their natives, where that is safe (see the JDK's hook).
     *
     * @return whether --time was given
     */
    public boolean time() {
        return time;
    }
}
