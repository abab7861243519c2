package org.tolvarin.wrapper.cli;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.List;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

class ArgumentsTest {
    private static String[] words(String line) {
        return line.isEmpty() ? new String[0] : line.split(" ");
    }

    /** A command line's words, read by the command it runs. */
    private static Command.Words parse(String line) throws Command.UsageError {
        Main.Invocation invocation = Main.invocation(words(line));
        return invocation.command().words(words(line), invocation.from());
    }

    /** A command line's arguments, checked by the command it runs. */
    private static Object arguments(String line) throws Command.UsageError, org.tolvarin.wrapper.Refusal {
        Main.Invocation invocation = Main.invocation(words(line));
        Command.Words words = invocation.command().words(words(line), invocation.from());
        return invocation.command() instanceof WrapCommand wrap ? wrap.arguments(words)
             : invocation.command() instanceof ReportCommand report ? report.arguments(words)
             : ((ImageCommand) invocation.command()).arguments(words);
    }

    @ParameterizedTest
    @ValueSource(strings = {"", "wrap "})
    void inputOutputAndOptionsInAnyOrder(String command) throws Exception {
        WrapCommand.Arguments arguments = assertInstanceOf(WrapCommand.Arguments.class,
            arguments(command + "--exclude a.B in.jar --jfr out --exclude c.** --time"));
        assertEquals(List.of(Path.of("in.jar")), arguments.inputs());
        assertEquals(Path.of("out"), arguments.output());
        assertEquals(List.of("a.B", "c.**"), arguments.options().excludes());
        assertTrue(arguments.options().jfr());
        assertTrue(arguments.options().time());
    }

    @ParameterizedTest
    @ValueSource(strings = {"", "image "})
    void aJdkAnImageAndItsOptions(String command) throws Exception {
        ImageCommand.Arguments arguments = assertInstanceOf(ImageCommand.Arguments.class,
            arguments(command + "--modules java.sql,jdk.compiler,java.sql image --exclude a.B --jdk /jdk --agent x.so"));
        assertEquals(Path.of("/jdk"), arguments.jdk());
        assertEquals(Path.of("image"), arguments.image());
        assertEquals(List.of("java.sql", "jdk.compiler"), arguments.options().modules());
        assertEquals("x.so", arguments.options().agent());
        assertEquals(List.of("a.B"), arguments.options().excludes());
        assertFalse(arguments.options().time(), "counted, not timed, unless asked");
        ImageCommand.Arguments timed = (ImageCommand.Arguments) arguments(command + "--jdk /jdk --time image");
        assertTrue(timed.options().time());
    }

    @Test
    void reportsInOrderAndAnOutput() throws Exception {
        ReportCommand.Arguments arguments = assertInstanceOf(ReportCommand.Arguments.class,
            arguments("report b.json --output merged.html a.json c.json"));
        assertEquals(List.of(Path.of("b.json"), Path.of("a.json"), Path.of("c.json")), arguments.reports());
        assertEquals(Path.of("merged.html"), arguments.output());
        assertEquals(null, ((ReportCommand.Arguments) arguments("report r.json")).output(), "standard output");
    }

    @Test
    void helpWinsOverEverythingElse() throws Exception {
        assertTrue(parse("wrap --help").help());
        assertTrue(parse("in out --help").help());
        assertTrue(parse("image --jdk --help").help());
    }

    @Test
    void aLoneDashIsAPath() throws Exception {
        assertEquals(List.of(Path.of("-")), ((WrapCommand.Arguments) arguments("- out")).inputs());
    }

    @Test
    void everyPathButTheLastIsAnInput() throws Exception {
        WrapCommand.Arguments arguments = (WrapCommand.Arguments) arguments("a.jar --time lib b.war out");
        assertEquals(List.of(Path.of("a.jar"), Path.of("lib"), Path.of("b.war")), arguments.inputs());
        assertEquals(Path.of("out"), arguments.output());
    }

    @ParameterizedTest(name = "[{0}] -> {1}")
    @CsvSource(delimiter = '|', value = {
        "|an INPUT and an OUTPUT are needed",
        "in.jar|an INPUT and an OUTPUT are needed",
        "wrap in.jar|an INPUT and an OUTPUT are needed",
        "--exclude|--exclude needs a PATTERN",
        "in out --exclude|--exclude needs a PATTERN",
        "--verbose in out|unknown option --verbose",
        "-x in out|unknown option -x",
        "--exclude a.*.b in out|--exclude a.*.b: not a class name, package.* or package.**",
        "--exclude .a in out|--exclude .a: not a class name, package.* or package.**",
        "--exclude a/B in out|--exclude a/B: not a class name, package.* or package.**",
        "--jdk|--jdk needs a JDK",
        "--jdk jdk|an IMAGE is needed",
        "--jdk jdk a b|too many arguments",
        "--jdk a --jdk b image|--jdk given twice",
        "--jdk jdk image --jfr|unknown option --jfr",
        "--jdk jdk image --agent|--agent needs a LIBRARY",
        "--jdk jdk image --agent a.so --agent b.so|--agent b.so: given twice",
        "--jdk jdk image --modules|--modules needs a list of modules",
        "--jdk jdk image --modules java.base,,java.sql|--modules java.base,,java.sql: not a module name: \"\"",
        "--jdk jdk image --modules java.9a|--modules java.9a: not a module name: \"java.9a\"",
        "image image|--jdk JDK is needed",
        "image --jdk jdk|an IMAGE is needed",
        "in out --agent a.so|unknown option --agent",
        "in out --modules java.base|unknown option --modules",
        "wrap --jdk jdk image|unknown option --jdk",
        "report|a REPORT.json is needed",
        "report --output out.html|a REPORT.json is needed",
        "report r.json --output|--output needs a FILE",
        "report --output a.csv --output b.csv r.json|--output given twice",
        "report --time r.json|unknown option --time",
        "report --exclude a.B r.json|unknown option --exclude",
        "wrap --output out.html in out|unknown option --output",
    })
    void usageErrors(String line, String message) {
        Command.UsageError error = assertThrows(Command.UsageError.class, () -> arguments(line == null ? "" : line));
        assertEquals(message, error.getMessage());
    }

    /** What run() prints and returns: status, standard output, standard error. */
    private record Run(int status, String out, String err) {}

    private static Run run(String... args) {
        ByteArrayOutputStream out = new ByteArrayOutputStream(), err = new ByteArrayOutputStream();
        int status = Main.run(args, new PrintStream(out, true, StandardCharsets.UTF_8),
                                       new PrintStream(err, true, StandardCharsets.UTF_8));
        return new Run(status, out.toString(StandardCharsets.UTF_8), err.toString(StandardCharsets.UTF_8));
    }

    @Test
    void helpGoesToStandardOutputWithStatusZero() {
        Run run = run("--help");
        assertEquals(0, run.status());
        assertEquals(Main.USAGE, run.out());
        assertEquals("", run.err());
    }

    @Test
    void eachCommandHasItsOwnHelp() {
        for (String command : new String[] {"wrap", "image", "report"}) {
            Run run = run(command, "--help");
            assertEquals(0, run.status());
            assertEquals(Main.invocation(new String[] {command}).command().usage(), run.out());
            assertTrue(run.out().startsWith("usage: java -jar native-wrapper.jar " + command + " "), run.out());
            assertEquals("", run.err());
        }
    }

    @Test
    void versionNamesTheToolAlone() {
        Run run = run("--version");
        assertEquals(0, run.status());
        assertTrue(run.out().matches("native-wrapper [0-9]+\\.[0-9]+\\.[0-9]+\n"), run.out());
        assertEquals("", run.err());
    }

    @Test
    void aUsageErrorIsOneLineAndTheCommandsUsageOnStandardErrorWithStatusTwo() {
        Run run = run("--nope", "a", "b");
        assertEquals(2, run.status());
        assertEquals("", run.out());
        assertEquals("NativeWrapper: unknown option --nope\n" + new WrapCommand().usage(), run.err());
        Run image = run("image", "--jdk", "jdk");
        assertEquals(2, image.status());
        assertEquals("NativeWrapper: an IMAGE is needed\n" + new ImageCommand().usage(), image.err());
    }

    @Test
    void aReportThatCannotBeReadIsOneLineWithStatusOne() {
        Run run = run("report", "/nonexistent/r.json");
        assertEquals(1, run.status());
        assertEquals("", run.out());
        assertEquals("NativeWrapper: /nonexistent/r.json: No such file or directory\n", run.err());
    }

    @Test
    void aMissingInputIsARefusalWithStatusOne() {
        Run run = run("/nonexistent/in.jar", "out.jar");
        assertEquals(1, run.status());
        assertEquals("", run.out());
        assertEquals("NativeWrapper: /nonexistent/in.jar: no such directory or jar\n", run.err());
    }
}
