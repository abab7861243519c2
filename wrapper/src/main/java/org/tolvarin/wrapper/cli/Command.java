package org.tolvarin.wrapper.cli;

import java.io.PrintStream;
import java.nio.file.InvalidPathException;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

import org.tolvarin.wrapper.InvalidOption;
import org.tolvarin.wrapper.Notes;
import org.tolvarin.wrapper.Option;
import org.tolvarin.wrapper.Refusal;
import org.tolvarin.wrapper.common.Messages;

/**
 * One job of the command line ({@code wrap}, {@code image}, {@code report}): its words, its
 * usage and its run. The words are read the same way for every command:
 * {@code --help} wins over everything, the options of its job's value by
 * their spelling ({@link OptionWords}), named arguments of its own
 * ({@code --jdk JDK}), and the rest as paths, in any order.
 */
abstract class Command {
    /** A command line the tool does not take: what is wrong with it, in one line. */
    static final class UsageError extends Exception {
        private static final long serialVersionUID = 1L;

        UsageError(String message) {
            super(message);
        }
    }

    /** An option as given: its value, and the words that gave it, for a refusal. */
    static final class Given {
        private final Option option;
        private final String value;
        private final String shown;

        Given(Option option, String value, String shown) {
            this.option = option;
            this.value = value;
            this.shown = shown;
        }

        public Option option() {
            return option;
        }

        public String value() {
            return value;
        }

        public String shown() {
            return shown;
        }
    }

    /** A command's words: whether help was asked for, its paths, its options in order, its named arguments. */
    static final class Words {
        private final boolean help;
        private final List<String> paths;
        private final List<Given> options;
        private final Map<String, String> named;

        Words(boolean help, List<String> paths, List<Given> options, Map<String, String> named) {
            this.help = help;
            this.paths = paths;
            this.options = options;
            this.named = named;
        }

        public boolean help() {
            return help;
        }

        public List<String> paths() {
            return paths;
        }

        public List<Given> options() {
            return options;
        }

        public Map<String, String> named() {
            return named;
        }
    }

    /** How the tool names itself in its lines. */
    static final String TOOL = "NativeWrapper: ";
    /** How it is run. */
    static final String RUN = "java -jar native-wrapper.jar";

    private final String name;
    private final List<Option> options;
    /** The named arguments, by flag, with what each needs. */
    private final Map<String, String> named;

    Command(String name, List<Option> options, Map<String, String> named) {
        this.name = name;
        this.options = options;
        this.named = named;
    }

    /** Its name, as the command line gives it. */
    String name() {
        return name;
    }

    /** Its usage: the synopsis, what it does, its arguments and options. */
    abstract String usage();

    /** Runs it on its words, its notes and problems on `err`: 0 when it did its job. */
    abstract int run(Words words, PrintStream out, PrintStream err) throws UsageError, Refusal;

    /** How a run's notes are printed. */
    static Notes notes(PrintStream err) {
        return note -> err.println(TOOL + note);
    }

    /** A job's options value, given one more option. */
    @FunctionalInterface
    interface Adding<T> {
        T with(T options, Option option, String value) throws InvalidOption;
    }

    /** The options given, in order, into a job's value; a refusal in the words that gave it. */
    static <T> T fill(T options, List<Given> given, Adding<T> adding) throws UsageError {
        for (Given one : given) {
            try {
                options = adding.with(options, one.option(), one.value());
            } catch (InvalidOption e) {
                throw new UsageError(one.shown() + ": " + e.reason());
            }
        }
        return options;
    }

    /** Runs it on the words after its name, as {@link Main#run} does: 2 for a usage error, with the usage. */
    final int run(String[] args, int from, PrintStream out, PrintStream err) {
        try {
            Words words = words(args, from);
            if (words.help()) {
                out.print(usage());
                return 0;
            }
            return run(words, out, err);
        } catch (UsageError e) {
            err.println(TOOL + e.getMessage());
            err.print(usage());
            return 2;
        } catch (Refusal e) {
            err.println(TOOL + e.getMessage());
            return 1;
        }
    }

    /**
     * The words from `from` on, read; a missing value or an unknown option is
     * a usage error. Help wins over everything.
     */
    final Words words(String[] args, int from) throws UsageError {
        List<String> paths = new ArrayList<>();
        List<Given> given = new ArrayList<>();
        Map<String, String> values = new LinkedHashMap<>();
        for (int i = from; i < args.length; ++i) {
            if (args[i].equals("--help")) return new Words(true, Collections.emptyList(), Collections.emptyList(), Collections.emptyMap());
        }
        for (int i = from; i < args.length; ++i) {
            String word = args[i];
            Option option = OptionWords.named(word, options);
            if (option == null && !named.containsKey(word)) {
                if (word.startsWith("-") && !word.equals("-")) throw new UsageError("unknown option " + word);
                paths.add(word);
                continue;
            }
            boolean takesValue = option == null || option.takesValue();
            if (!takesValue) {
                given.add(new Given(option, null, word));
                continue;
            }
            if (i + 1 == args.length || args[i + 1].isEmpty()) {
                String needs = option == null ? named.get(word) : OptionWords.of(option).needs();
                throw new UsageError(word + " needs " + needs);
            }
            String value = args[++i];
            if (option != null) {
                given.add(new Given(option, value, word + " " + value));
            } else if (values.put(word, value) != null) {
                throw new UsageError(word + " given twice");
            }
        }
        return new Words(false, paths, given, values);
    }

    /**
     * A path the command line gave, refused in one line where this locale
     * cannot make it one (a name its encoding lacks: LC_ALL=C).
     */
    static Path path(String word) throws Refusal {
        try {
            return Paths.get(word);
        } catch (InvalidPathException e) {
            throw new Refusal(Messages.printable(word) + ": not a path in this locale's encoding ("
                              + System.getProperty("sun.jnu.encoding") + "): run the tool under a UTF-8 locale");
        }
    }

    /** The usage's lines of its options, each with its help, and of --help. */
    final String optionsHelp() {
        StringBuilder help = new StringBuilder();
        for (Option option : options) {
            OptionWords.Word word = OptionWords.of(option);
            String head = word.flag() + (word.value() == null ? "" : " " + word.value());
            for (String line : word.help()) {
                help.append(String.format("  %-18s %s\n", head, line));
                head = "";
            }
        }
        return help.append(String.format("  %-18s %s\n", "--help", "print this and exit")).toString();
    }

    /** The synopsis of its options, in order: [--jfr] [--exclude PATTERN]... */
    final String optionsSynopsis() {
        List<String> words = new ArrayList<>();
        for (Option option : options) words.add(OptionWords.of(option).synopsis(option.repeatable()));
        return String.join(" ", words);
    }
}
