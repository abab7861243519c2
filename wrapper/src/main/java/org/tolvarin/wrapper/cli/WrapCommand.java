package org.tolvarin.wrapper.cli;

import java.io.PrintStream;
import java.nio.file.Path;
import java.util.ArrayList;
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

/** {@code wrap [--jfr] [--time] [--exclude PATTERN]... INPUT... OUTPUT}: {@link NativeWrapper#wrap}. */
final class WrapCommand extends Command {
    /** Its words, checked: the inputs, the output and the options. */
    static final class Arguments {
        final List<Path> inputs;
        final Path output;
        final WrapOptions options;

        Arguments(List<Path> inputs, Path output, WrapOptions options) {
            this.inputs = inputs;
            this.output = output;
            this.options = options;
        }

        List<Path> inputs() {
            return inputs;
        }

        Path output() {
            return output;
        }

        WrapOptions options() {
            return options;
        }
    }

    WrapCommand() {
        super("wrap", Arrays.asList(Option.JFR, Option.TIME, Option.EXCLUDE), Collections.emptyMap());
    }

    @Override
    String usage() {
        return String.join("\n",
            "usage: " + RUN + " wrap " + optionsSynopsis() + " INPUT... OUTPUT",
            "Renames each native method m of the classes in INPUT to " + Protocol.PREFIX + "m and puts a Java",
            "method m in its place that counts the calls and calls it; the counts are printed to",
            "standard error at exit. The classes run with the tolvarin agent loaded (-agentpath:).",
            "  INPUT              a jar, a war, or a folder of classes or jars; the jars inside",
            "                     in BOOT-INF/lib/, WEB-INF/lib/ and lib/ are wrapped in place",
            "  OUTPUT             a jar if the name ends in .jar or .war, else a folder (its files",
            "                     of the same names are replaced); with several INPUTs a folder,",
            "                     each input's copy under its own name there",
            "") + optionsHelp();
    }

    /** The paths counted, then the options checked, in order. */
    Arguments arguments(Words words) throws UsageError, Refusal {
        List<String> paths = words.paths();
        if (paths.size() < 2) throw new UsageError("an INPUT and an OUTPUT are needed");
        WrapOptions options = fill(WrapOptions.defaults(), words.options(), WrapOptions::with);
        List<Path> inputs = new ArrayList<>();
        for (String input : paths.subList(0, paths.size() - 1)) inputs.add(path(input));
        return new Arguments(inputs, path(paths.get(paths.size() - 1)), options);
    }

    @Override
    int run(Words words, PrintStream out, PrintStream err) throws UsageError, Refusal {
        Arguments arguments = arguments(words);
        int wrapped = NativeWrapper.wrap(arguments.inputs, arguments.output, arguments.options, notes(err));
        out.println(TOOL + "wrapped " + wrapped + " native methods into " + arguments.output);
        return 0;
    }
}
