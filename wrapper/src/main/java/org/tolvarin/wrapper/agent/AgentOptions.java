package org.tolvarin.wrapper.agent;

import org.tolvarin.wrapper.Options;
import org.tolvarin.wrapper.Options.Option;
import org.tolvarin.wrapper.engine.Messages;

/**
 * The Java agent's option text ({@code -javaagent:native-wrapper.jar=TEXT}):
 * comma-separated options, each {@code key} or {@code key=value}, made into
 * the options value.
 */
final class AgentOptions {
    static final String OPTIONS = "include=PATTERN, exclude=PATTERN, jfr, time, report=PATH or report=none";

    private AgentOptions() {}

    /** An option text the agent does not take: what is wrong with it, in one line. */
    static final class BadOption extends Exception {
        private static final long serialVersionUID = 1L;

        BadOption(String message) {
            super(message);
        }
    }

    /** The options of a text (null or empty: none); an unknown or malformed one is refused. */
    static Options parse(String text) throws BadOption {
        Options options = Options.defaults();
        if (text == null || text.isEmpty()) return options;
        for (String given : text.split(",", -1)) {
            int equals = given.indexOf('=');
            String key = equals < 0 ? given : given.substring(0, equals);
            String value = equals < 0 ? null : given.substring(equals + 1);
            Option option = Option.named(key);
            // A run-time image's options mean nothing to a VM that is running.
            if (option == Option.AGENT || option == Option.MODULES) option = null;
            String shown = given.isEmpty() ? "\"\"" : Messages.printable(given);
            if (option == null) {
                throw new BadOption(new StringBuilder("option ").append(shown).append(": unknown (the options: ")
                    .append(OPTIONS).append(')').toString());
            }
            try {
                options = options.with(option, value);
            } catch (Options.Invalid e) {
                throw new BadOption(new StringBuilder("option ").append(shown).append(": ").append(e.reason()).toString());
            }
        }
        return options;
    }
}
