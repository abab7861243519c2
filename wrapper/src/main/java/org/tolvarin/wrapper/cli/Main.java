package org.tolvarin.wrapper.cli;

import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;

import org.tolvarin.wrapper.Listener;
import org.tolvarin.wrapper.NativeWrapper;
import org.tolvarin.wrapper.Options;
import org.tolvarin.wrapper.Options.Option;
import org.tolvarin.wrapper.Refusal;
import org.tolvarin.wrapper.rewrite.Protocol;

/**
 * The command line, {@code java -jar native-wrapper.jar [--jfr] [--time]
 * [--exclude PATTERN]... INPUT OUTPUT}, or {@code --jdk JDK IMAGE [--agent
 * LIBRARY] [--modules M,...] [--exclude PATTERN]...}: its words made into
 * the options, then {@link NativeWrapper#wrap} or {@link NativeWrapper#image}.
 * Exits with 1 on a refusal and 2 on a usage error.
 */
public final class Main {
    static final String USAGE = String.join("\n",
        "usage: java -jar native-wrapper.jar [--jfr] [--time] [--exclude PATTERN]... INPUT OUTPUT",
        "       java -jar native-wrapper.jar --jdk JDK IMAGE [--agent LIBRARY] [--modules M,...] [--exclude PATTERN]...",
        "Renames each native method m of the classes in INPUT to " + Protocol.PREFIX + "m and puts a Java",
        "method m in its place that counts the calls and calls it; the counts are printed to",
        "standard error at exit. The classes run with the tolvarin agent loaded (-agentpath:).",
        "  INPUT              a jar, or a folder of classes",
        "  OUTPUT             a jar if the name ends in .jar, else a folder (its files of the",
        "                     same names are replaced)",
        "  --jfr              also record a Flight Recorder event tolvarin.NativeCall for each call",
        "                     that takes at least its threshold (20 ms unless the recording's",
        "                     settings say otherwise), with its duration and stack trace",
        "  --time             also sum the wall time spent in each native; the report gives each",
        "                     one's total and mean",
        "  --exclude PATTERN  copy these classes unchanged: a binary class name (com.example.Direct,",
        "                     with its nested classes), a package's classes (com.example.*), or a",
        "                     package and its subpackages (com.example.**); may be repeated",
        "  --jdk JDK          make IMAGE, a run-time image of the modules of JDK (a JDK's home) with",
        "                     their natives wrapped, the JDK's own included; IMAGE must not exist",
        "  --agent LIBRARY    the image carries the tolvarin agent LIBRARY and loads it itself",
        "  --modules M,...    the image holds these modules and those they need (default: all)",
        "  --help             print this and exit",
        "");

    private Main() {}

    /** A command line the tool does not take: what is wrong with it, in one line. */
    static final class UsageError extends Exception {
        private static final long serialVersionUID = 1L;

        UsageError(String message) {
            super(message);
        }
    }

    /** The command line, parsed: the help flag, or an INPUT (a JDK with --jdk) and an OUTPUT with the options. */
    record Arguments(boolean help, Path input, Path output, Options options, boolean image) {}

    /**
     * The command line.
     *
     * @param args the command line's words
     */
    public static void main(String[] args) {
        int status = run(args, System.out, System.err);
        if (status != 0) System.exit(status);
    }

    /**
     * The command line run, with its messages on {@code out} and {@code err}:
     * 0 when it wrapped or printed the help, 1 for a refusal, 2 for a usage error.
     */
    static int run(String[] args, PrintStream out, PrintStream err) {
        Arguments arguments;
        try {
            arguments = parse(args);
        } catch (UsageError e) {
            err.println("NativeWrapper: " + e.getMessage());
            err.print(USAGE);
            return 2;
        }
        if (arguments.help()) {
            out.print(USAGE);
            return 0;
        }
        if (!arguments.image() && !Files.exists(arguments.input())) {
            err.println("NativeWrapper: no such directory or jar: " + arguments.input());
            return 2;
        }
        Listener notes = note -> err.println("NativeWrapper: " + note);
        try {
            int wrapped = arguments.image()
                          ? NativeWrapper.image(arguments.input(), arguments.output(), arguments.options(), notes)
                          : NativeWrapper.wrap(arguments.input(), arguments.output(), arguments.options(), notes);
            out.println("NativeWrapper: wrapped " + wrapped + " native methods into " + arguments.output());
            return 0;
        } catch (Refusal e) {
            err.println("NativeWrapper: " + e.getMessage());
            return 1;
        }
    }

    /**
     * The command line's words parsed; a missing or unknown one is a usage
     * error. Help wins over everything; then the paths are counted, then the
     * options given are checked, in order.
     */
    static Arguments parse(String[] args) throws UsageError {
        List<String> given = new ArrayList<>(), paths = new ArrayList<>();
        String jdk = null;
        for (int i = 0; i < args.length; ++i) {
            if (args[i].equals("--help")) return new Arguments(true, null, null, Options.defaults(), false);
            if (args[i].equals("--jfr") || args[i].equals("--time")) {
                given.add(args[i]);
            } else if (VALUED.contains(args[i])) {
                if (i + 1 == args.length || args[i + 1].isEmpty()) {
                    throw new UsageError(args[i] + " needs " + VALUES.get(VALUED.indexOf(args[i])));
                }
                if (args[i].equals("--jdk")) {
                    if (jdk != null) throw new UsageError("--jdk given twice");
                    jdk = args[++i];
                    continue;
                }
                given.add(args[i]);
                given.add(args[++i]);
            } else if (args[i].startsWith("-") && !args[i].equals("-")) {
                throw new UsageError("unknown option " + args[i]);
            } else {
                paths.add(args[i]);
            }
        }
        boolean image = jdk != null;
        if (image && paths.size() != 1) throw new UsageError(paths.isEmpty() ? "--jdk needs an IMAGE" : "too many arguments");
        if (!image && paths.size() != 2) {
            throw new UsageError(paths.size() < 2 ? "an INPUT and an OUTPUT are needed" : "too many arguments");
        }
        Options options = options(given, image);
        return image ? new Arguments(false, Paths.get(jdk), Paths.get(paths.get(0)), options, true)
                     : new Arguments(false, Paths.get(paths.get(0)), Paths.get(paths.get(1)), options, false);
    }

    /** The options that take a value, and what each needs. */
    private static final List<String> VALUED = List.of("--exclude", "--jdk", "--agent", "--modules");
    private static final List<String> VALUES = List.of("a PATTERN", "a JDK", "a LIBRARY", "a list of modules");

    /** The options given, in order; those of one kind of run only refused in the other. */
    private static Options options(List<String> given, boolean image) throws UsageError {
        Options options = Options.defaults();
        for (int i = 0; i < given.size(); ++i) {
            String word = given.get(i);
            boolean forImage = word.equals("--agent") || word.equals("--modules");
            if (forImage != image && !word.equals("--exclude")) {
                throw new UsageError(word + (image ? ": not with --jdk" : ": only with --jdk"));
            }
            switch (word) {
                case "--jfr" -> options = with(options, Option.JFR, null, word);
                case "--time" -> options = with(options, Option.TIME, null, word);
                case "--agent" -> options = with(options, Option.AGENT, given.get(++i), word + " " + given.get(i));
                case "--modules" -> options = with(options, Option.MODULES, given.get(++i), word + " " + given.get(i));
                default -> options = with(options, Option.EXCLUDE, given.get(++i), word + " " + given.get(i));
            }
        }
        return options;
    }

    /** The options with one more, refused in the words the command line gave it (`given`). */
    private static Options with(Options options, Option option, String value, String given) throws UsageError {
        try {
            return options.with(option, value);
        } catch (Options.Invalid e) {
            throw new UsageError(given + ": " + e.reason());
        }
    }
}
