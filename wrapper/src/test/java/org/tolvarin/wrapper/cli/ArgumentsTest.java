package org.tolvarin.wrapper.cli;

import static org.junit.jupiter.api.Assertions.assertEquals;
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

class ArgumentsTest {
    private static Main.Arguments parse(String line) throws Main.UsageError {
        return Main.parse(line.isEmpty() ? new String[0] : line.split(" "));
    }

    @Test
    void inputOutputAndOptionsInAnyOrder() throws Exception {
        Main.Arguments arguments = parse("--exclude a.B in.jar --jfr out --exclude c.** --time");
        assertEquals(Path.of("in.jar"), arguments.input());
        assertEquals(Path.of("out"), arguments.output());
        assertEquals(List.of("a.B", "c.**"), arguments.options().excludes());
        assertTrue(arguments.options().jfr());
        assertTrue(arguments.options().time());
    }

    @Test
    void aJdkAnImageAndItsOptions() throws Exception {
        Main.Arguments arguments = parse("--modules java.sql,jdk.compiler,java.sql image --exclude a.B --jdk /jdk --agent x.so");
        assertTrue(arguments.image());
        assertEquals(Path.of("/jdk"), arguments.input());
        assertEquals(Path.of("image"), arguments.output());
        assertEquals(List.of("java.sql", "jdk.compiler"), arguments.options().modules());
        assertEquals("x.so", arguments.options().agent());
        assertEquals(List.of("a.B"), arguments.options().excludes());
    }

    @Test
    void helpWinsOverEverythingElse() throws Exception {
        assertTrue(parse("--help").help());
        assertTrue(parse("in out --help").help());
    }

    @Test
    void aLoneDashIsAPath() throws Exception {
        assertEquals(Path.of("-"), parse("- out").input());
    }

    @ParameterizedTest(name = "[{0}] -> {1}")
    @CsvSource(delimiter = '|', value = {
        "|an INPUT and an OUTPUT are needed",
        "in.jar|an INPUT and an OUTPUT are needed",
        "a b c|too many arguments",
        "--exclude|--exclude needs a PATTERN",
        "in out --exclude|--exclude needs a PATTERN",
        "--verbose in out|unknown option --verbose",
        "-x in out|unknown option -x",
        "--exclude a.*.b in out|--exclude a.*.b: not a class name, package.* or package.**",
        "--exclude .a in out|--exclude .a: not a class name, package.* or package.**",
        "--exclude a/B in out|--exclude a/B: not a class name, package.* or package.**",
        "--jdk|--jdk needs a JDK",
        "--jdk jdk|--jdk needs an IMAGE",
        "--jdk jdk a b|too many arguments",
        "--jdk a --jdk b image|--jdk given twice",
        "--jdk jdk image --jfr|--jfr: not with --jdk",
        "--jdk jdk image --time|--time: not with --jdk",
        "--jdk jdk image --agent|--agent needs a LIBRARY",
        "--jdk jdk image --agent a.so --agent b.so|--agent b.so: given twice",
        "--jdk jdk image --modules|--modules needs a list of modules",
        "--jdk jdk image --modules java.base,,java.sql|--modules java.base,,java.sql: not a module name: \"\"",
        "--jdk jdk image --modules java.9a|--modules java.9a: not a module name: \"java.9a\"",
        "in out --agent a.so|--agent: only with --jdk",
        "in out --modules java.base|--modules: only with --jdk",
    })
    void usageErrors(String line, String message) {
        Main.UsageError error = assertThrows(Main.UsageError.class, () -> parse(line == null ? "" : line));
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
    void aUsageErrorIsOneLineAndTheUsageOnStandardErrorWithStatusTwo() {
        Run run = run("--nope", "a", "b");
        assertEquals(2, run.status());
        assertEquals("", run.out());
        assertEquals("NativeWrapper: unknown option --nope\n" + Main.USAGE, run.err());
    }

    @Test
    void aMissingInputIsStatusTwo() {
        Run run = run("/nonexistent/in.jar", "out.jar");
        assertEquals(2, run.status());
        assertEquals("NativeWrapper: no such directory or jar: /nonexistent/in.jar\n", run.err());
    }
}
