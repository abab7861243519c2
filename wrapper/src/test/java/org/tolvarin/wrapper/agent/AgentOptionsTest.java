package org.tolvarin.wrapper.agent;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;
import java.util.regex.Pattern;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.tolvarin.wrapper.LoadTimeOptions;
import org.tolvarin.wrapper.Option;

/** The tool as a Java agent: its option text. */
class AgentOptionsTest {
    @Test
    void optionsInAnyOrderRepeatable() throws Exception {
        LoadTimeOptions options = AgentOptions.parse("include=java.util.zip.*,jfr,exclude=a.B,include=sun.nio.ch.**,report=r.txt,time");
        assertEquals(List.of("java.util.zip.*", "sun.nio.ch.**"), options.includes());
        assertEquals(List.of("a.B"), options.wrapping().excludes());
        assertTrue(options.wrapping().jfr());
        assertTrue(options.wrapping().time());
        assertEquals("r.txt", options.report());
        assertFalse(options.jmx());
        assertEquals(null, options.interval());
    }

    @Test
    void liveCountsAsked() throws Exception {
        LoadTimeOptions options = AgentOptions.parse("jmx,interval=10s,report=r.json");
        assertTrue(options.jmx());
        assertEquals("10s", options.interval());
        assertEquals(10000, org.tolvarin.wrapper.runtime.AgentAccess.duration(options.interval()));
    }

    /** The list a refusal gives, which the docs copy, names every option the agent takes and no other. */
    @Test
    void theListOfOptionsNamesEachOneItTakes() {
        for (Option option : Option.values()) {
            boolean listed = Pattern.compile("(^|, )" + option.key() + "([=,]|$)").matcher(AgentOptions.OPTIONS).find();
            assertEquals(LoadTimeOptions.OPTIONS.contains(option), listed, option.key());
        }
    }

    @Test
    void noOptionsWrapByDefault() throws Exception {
        for (String text : new String[] {null, ""}) {
            LoadTimeOptions options = AgentOptions.parse(text);
            assertEquals(List.of(), options.includes());
            assertFalse(options.wrapping().jfr());
            assertEquals(null, options.report());
        }
    }

    @ParameterizedTest(name = "[{0}] -> {1}")
    @CsvSource(delimiter = '|', quoteCharacter = '\'', value = {
        "report=\"a,b.json\"|a,b.json",
        "report=\"x \"\"y\"\",z.txt\"|x \"y\",z.txt",
        "report=plain.json|plain.json",
        "report=\"a\",jfr|a",
    })
    void aQuotedValueHoldsCommas(String text, String report) throws Exception {
        assertEquals(report, AgentOptions.parse(text).report());
    }

    @ParameterizedTest(name = "[{0}] -> {1}")
    @CsvSource(delimiter = '|', quoteCharacter = '\'', value = {
        "bogus|option bogus: unknown (the options: include=PATTERN, exclude=PATTERN, jfr, time, report=PATH or report=none, interval=DURATION, jmx)",
        "jfr,|option \"\": unknown (the options: include=PATTERN, exclude=PATTERN, jfr, time, report=PATH or report=none, interval=DURATION, jmx)",
        "include|option include: needs a value",
        "report=|option report=: needs a value",
        "include=|option include=: not a class name, package.* or package.**",
        "exclude=a/B|option exclude=a/B: not a class name, package.* or package.**",
        "include=a.*.b|option include=a.*.b: not a class name, package.* or package.**",
        "jfr=yes|option jfr=yes: takes no value",
        "agent=libtolvarin.so|option agent=libtolvarin.so: unknown (the options: include=PATTERN, exclude=PATTERN, jfr, time, report=PATH or report=none, interval=DURATION, jmx)",
        "modules=java.base|option modules=java.base: unknown (the options: include=PATTERN, exclude=PATTERN, jfr, time, report=PATH or report=none, interval=DURATION, jmx)",
        "report=a,report=b|option report=b: given twice",
        "interval=10|option interval=10: not a duration: digits and ms, s, m or h (10s)",
        "interval=0s|option interval=0s: not a duration: digits and ms, s, m or h (10s)",
        "interval=1s,interval=2s|option interval=2s: given twice",
        "jmx=yes|option jmx=yes: takes no value",
        "report=\"a,b.json|option report=\"a,b.json: a quote that no quote ends",
        "report=\"\"|option report=\"\": needs a value",
        "Include=a.B|option Include=a.B: unknown (the options: include=PATTERN, exclude=PATTERN, jfr, time, report=PATH or report=none, interval=DURATION, jmx)",
    })
    void badOptions(String text, String message) {
        AgentOptions.BadOption error = assertThrows(AgentOptions.BadOption.class, () -> AgentOptions.parse(text));
        assertEquals(message, error.getMessage());
    }
}
