package org.tolvarin.wrapper.cli;

import java.util.Arrays;
import java.util.EnumMap;
import java.util.List;
import java.util.Map;

import org.tolvarin.wrapper.Option;

/**
 * How the command line spells the tool's options: {@code --} and the
 * option's name, the value's name in the usage, what a missing value is told,
 * and the lines of help. A command takes the options of its job's value.
 */
final class OptionWords {
    /** One option's spelling. */
    static final class Word {
        private final String flag;
        private final String value;
        private final String needs;
        private final List<String> help;

        Word(String flag, String value, String needs, List<String> help) {
            this.flag = flag;
            this.value = value;
            this.needs = needs;
            this.help = help;
        }

        public String flag() {
            return flag;
        }

        public String value() {
            return value;
        }

        public String needs() {
            return needs;
        }

        public List<String> help() {
            return help;
        }

        /** Its place in a synopsis: [--jfr], [--exclude PATTERN]... */
        String synopsis(boolean repeatable) {
            return "[" + flag + (value == null ? "" : " " + value) + "]" + (repeatable ? "..." : "");
        }
    }

    private static final Map<Option, Word> WORDS = new EnumMap<>(Option.class);

    static {
        put(Option.JFR, null, null,
            "also record a Flight Recorder event tolvarin.NativeCall for each call",
            "that takes at least its threshold (20 ms unless the recording's",
            "settings say otherwise), with its duration and stack trace");
        put(Option.TIME, null, null,
            "also sum the wall time spent in each native; the report gives each",
            "one's total, mean, median, 99th percentile and longest call");
        put(Option.EXCLUDE, "PATTERN", "a PATTERN",
            "copy these classes unchanged: a binary class name (com.example.Direct,",
            "with its nested classes), a package's classes (com.example.*), or a",
            "package and its subpackages (com.example.**); may be repeated");
        put(Option.AGENT, "LIBRARY", "a LIBRARY",
            "the image carries the tolvarin agent LIBRARY and loads it itself");
        put(Option.MODULES, "M,...", "a list of modules",
            "the image holds these modules and those they need (default: all)");
    }

    private OptionWords() {}

    private static void put(Option option, String value, String needs, String... help) {
        WORDS.put(option, new Word("--" + option.key(), value, needs, Arrays.asList(help)));
    }

    /** An option's spelling. */
    static Word of(Option option) {
        Word word = WORDS.get(option);
        if (word == null) throw new IllegalArgumentException("the command line has no word for " + option.key());
        return word;
    }

    /** The option a word names, among some, or null. */
    static Option named(String flag, Iterable<Option> among) {
        for (Option option : among) {
            if (of(option).flag().equals(flag)) return option;
        }
        return null;
    }
}
