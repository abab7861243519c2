package org.tolvarin.wrapper.cli;

import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Map;
import java.util.Objects;

import org.tolvarin.wrapper.NativeWrapper;
import org.tolvarin.wrapper.Option;
import org.tolvarin.wrapper.Refusal;
import org.tolvarin.wrapper.WrapOptions;
import org.tolvarin.wrapper.rewrite.Protocol;

/** {@code wrap [--jfr] [--time] [--exclude PATTERN]... INPUT OUTPUT}: {@link NativeWrapper#wrap}. */
final class WrapCommand extends Command {
    /** Its words, checked: the input, the output and the options. */
    static final class Arguments {
        private final Path input;
        private final Path output;
        private final WrapOptions options;

        Arguments(Path input, Path output, WrapOptions options) {
            this.input = input;
            this.output = output;
            this.options = options;
        }

        public Path input() {
            return input;
        }

        public Path output() {
            return output;
        }

        public WrapOptions options() {
            return options;
        }

        @Override
        public boolean equals(Object o) {
            if (!(o instanceof Arguments)) return false;
            Arguments other = (Arguments) o;
            return Objects.equals(input, other.input) && Objects.equals(output, other.output)
                   && Objects.equals(options, other.options);
        }

        @Override
        public int hashCode() {
            return Objects.hash(input, output, options);
        }

        @Override
        public String toString() {
            return "Arguments[input=" + input + ", output=" + output + ", options=" + options + "]";
        }
    }

    WrapCommand() {
        super("wrap", Arrays.asList(Option.JFR, Option.TIME, Option.EXCLUDE), Collections.emptyMap());
    }

    @Override
    String usage() {
        return String.join("\n",
            "usage: " + RUN + " wrap " + optionsSynopsis() + " INPUT OUTPUT",
            "Renames each native method m of the classes in INPUT to " + Protocol.PREFIX + "m and puts a Java",
            "method m in its place that counts the calls and calls it; the counts are printed to",
            "standard error at exit. The classes run with the tolvarin agent loaded (-agentpath:).",
            "  INPUT              a jar, or a folder of classes",
            "  OUTPUT             a jar if the name ends in .jar, else a folder (its files of the",
            "                     same names are replaced)",
            "") + optionsHelp();
    }

    /** The paths counted, then the options checked, in order. */
    Arguments arguments(Words words) throws UsageError, Refusal {
        List<String> paths = words.paths();
        if (paths.size() != 2) {
            throw new UsageError(paths.size() < 2 ? "an INPUT and an OUTPUT are needed" : "too many arguments");
        }
        WrapOptions options = fill(WrapOptions.defaults(), words.options(), WrapOptions::with);
        return new Arguments(path(paths.get(0)), path(paths.get(1)), options);
    }

    @Override
    int run(Words words, PrintStream out, PrintStream err) throws UsageError, Refusal {
        Arguments arguments = arguments(words);
        if (!Files.exists(arguments.input())) {
            err.println(TOOL + "no such directory or jar: " + arguments.input());
            return 2;
        }
        int wrapped = NativeWrapper.wrap(arguments.input(), arguments.output(), arguments.options(), notes(err));
        out.println(TOOL + "wrapped " + wrapped + " native methods into " + arguments.output());
        return 0;
    }
}
