package org.tolvarin.wrapper.agent;

import java.util.ArrayList;
import java.util.List;

import org.tolvarin.wrapper.InvalidOption;
import org.tolvarin.wrapper.LoadTimeOptions;
import org.tolvarin.wrapper.Option;
import org.tolvarin.wrapper.common.Messages;

/**
 * The Java agent's option text ({@code -javaagent:native-wrapper.jar=TEXT}):
 * comma-separated options, each {@code key} or {@code key=value} (a value in
 * double quotes may hold commas), made into the load-time options.
 */
final class AgentOptions {
    static final String OPTIONS = "include=PATTERN, exclude=PATTERN, jfr, time, report=PATH or report=none, "
                                  + "interval=DURATION, jmx";

    private AgentOptions() {}

    /** An option text the agent does not take: what is wrong with it, in one line. */
    static final class BadOption extends Exception {
        private static final long serialVersionUID = 1L;

        BadOption(String message) {
            super(message);
        }
    }

    /** The options of a text (null or empty: none); an unknown or malformed one is refused. */
    static LoadTimeOptions parse(String text) throws BadOption {
        LoadTimeOptions options = LoadTimeOptions.defaults();
        if (text == null || text.isEmpty()) return options;
        for (String given : split(text)) {
            int equals = given.indexOf('=');
            String key = equals < 0 ? given : given.substring(0, equals);
            String value = equals < 0 ? null : unquoted(given.substring(equals + 1));
            Option option = Option.named(key);
            String shown = given.isEmpty() ? "\"\"" : Messages.printable(given);
            if (option == null || !LoadTimeOptions.OPTIONS.contains(option)) {
                throw new BadOption(new StringBuilder("option ").append(shown).append(": unknown (the options: ")
                    .append(OPTIONS).append(')').toString());
            }
            try {
                options = options.with(option, value);
            } catch (InvalidOption e) {
                throw new BadOption(new StringBuilder("option ").append(shown).append(": ").append(e.reason()).toString());
            }
        }
        return options;
    }

    /**
     * The text's options, split at each comma outside double quotes: a value
     * may be quoted to hold commas (report="a,b.json"), a quote in it doubled.
     */
    private static List<String> split(String text) throws BadOption {
        List<String> options = new ArrayList<>();
        StringBuilder option = new StringBuilder();
        boolean quoted = false;
        for (int i = 0; i < text.length(); ++i) {
            char c = text.charAt(i);
            if (c == '"') quoted = !quoted;
            if (c == ',' && !quoted) {
                options.add(option.toString());
                option.setLength(0);
            } else {
                option.append(c);
            }
        }
        if (quoted) throw new BadOption("option " + Messages.printable(option.toString()) + ": a quote that no quote ends");
        options.add(option.toString());
        return options;
    }

    /** A value as given, or, in double quotes, what they hold, a doubled quote as one. */
    private static String unquoted(String value) {
        if (value.length() < 2 || value.charAt(0) != '"' || value.charAt(value.length() - 1) != '"') return value;
        return value.substring(1, value.length() - 1).replace("\"\"", "\"");
    }
}
