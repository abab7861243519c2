package org.tolvarin.wrapper.cli;

import java.io.IOException;
import java.io.InputStream;
import java.io.PrintStream;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Properties;

/**
 * The command line, {@code java -jar native-wrapper.jar COMMAND ...}: a
 * command per job ({@link WrapCommand wrap}, {@link ImageCommand image},
 * {@link ReportCommand report}),
 * each with its own words and its own {@code --help}; {@code --version} and
 * {@code --help} of the tool. Words that name no command are {@code wrap}'s,
 * as the tool took them before it had commands, or {@code image}'s where
 * they hold {@code --jdk}. Exits with 1 on a refusal and 2 on a usage error.
 */
public final class Main {
    private static final List<Command> COMMANDS = Collections.unmodifiableList(Arrays.<Command>asList(new WrapCommand(), new ImageCommand(),
                                                                                     new ReportCommand()));

    static final String USAGE = String.join("\n",
        "usage: " + Command.RUN + " COMMAND [ARGUMENT]...",
        "Wraps native methods so that their calls are counted: each native m is renamed, and a",
        "Java method m in its place counts the call and calls it. The wrapped classes run with",
        "the tolvarin agent loaded (-agentpath:). The commands:",
        "  wrap               the natives of jars, wars and folders of classes or jars, the",
        "                     jars inside them too (the command where the first word names",
        "                     none)",
        "  image              a JDK run-time image with the JDK's own natives wrapped",
        "  report             the reports of wrapped programs, merged, as text, JSON, CSV or",
        "                     a page",
        "  --version          print the tool's version, and exit",
        "  --help             print this and exit",
        Command.RUN + " COMMAND --help prints a command's own arguments and options.",
        "");

    private Main() {}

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
     * 0 when it did its job or printed what was asked, 1 for a refusal, 2 for
     * a usage error.
     */
    static int run(String[] args, PrintStream out, PrintStream err) {
        if (args.length > 0 && args[0].equals("--version")) {
            out.println(version());
            return 0;
        }
        if (args.length > 0 && args[0].equals("--help")) {
            out.print(USAGE);
            return 0;
        }

        Invocation invocation = invocation(args);
        return invocation.command().run(args, invocation.from(), out, err);
    }

    /** The command a command line runs, and where its own words start. */
    static final class Invocation {
        private final Command command;
        private final int from;

        Invocation(Command command, int from) {
            this.command = command;
            this.from = from;
        }

        public Command command() {
            return command;
        }

        public int from() {
            return from;
        }
    }

    /**
     * The command that the first word names; for words that name none,
     * image's where they hold its --jdk, else wrap's, on every word.
     */
    static Invocation invocation(String[] args) {
        Command named = args.length == 0 ? null : named(args[0]);
        if (named != null) return new Invocation(named, 1);
        return new Invocation(named(Arrays.asList(args).contains(ImageCommand.JDK) ? "image" : "wrap"), 0);
    }

    /** The command of a name, or null. */
    private static Command named(String name) {
        for (Command command : COMMANDS) {
            if (command.name().equals(name)) return command;
        }
        return null;
    }

    /** The tool's version, as the build wrote it. */
    static String version() {
        Properties facts = new Properties();
        try (InputStream in = Main.class.getResourceAsStream("version.properties")) {
            if (in != null) facts.load(in);
        } catch (IOException e) {
            // Said below: unknown.
        }
        return "native-wrapper " + facts.getProperty("version", "(version unknown)");
    }
}
