package org.tolvarin.wrapper.agent;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.tolvarin.wrapper.LoadTimeOptions;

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
        "bogus|option bogus: unknown (the options: include=PATTERN, exclude=PATTERN, jfr, time, report=PATH or report=none)",
        "jfr,|option \"\": unknown (the options: include=PATTERN, exclude=PATTERN, jfr, time, report=PATH or report=none)",
        "include|option include: needs a value",
        "report=|option report=: needs a value",
        "include=|option include=: not a class name, package.* or package.**",
        "exclude=a/B|option exclude=a/B: not a class name, package.* or package.**",
        "include=a.*.b|option include=a.*.b: not a class name, package.* or package.**",
        "jfr=yes|option jfr=yes: takes no value",
        "agent=libtolvarin.so|option agent=libtolvarin.so: unknown (the options: include=PATTERN, exclude=PATTERN, jfr, time, report=PATH or report=none)",
        "modules=java.base|option modules=java.base: unknown (the options: include=PATTERN, exclude=PATTERN, jfr, time, report=PATH or report=none)",
        "report=a,report=b|option report=b: given twice",
        "report=\"a,b.json|option report=\"a,b.json: a quote that no quote ends",
        "report=\"\"|option report=\"\": needs a value",
        "Include=a.B|option Include=a.B: unknown (the options: include=PATTERN, exclude=PATTERN, jfr, time, report=PATH or report=none)",
    })
    void badOptions(String text, String message) {
        AgentOptions.BadOption error = assertThrows(AgentOptions.BadOption.class, () -> AgentOptions.parse(text));
        assertEquals(message, error.getMessage());
    }
}
