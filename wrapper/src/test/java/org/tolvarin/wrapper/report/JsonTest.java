package org.tolvarin.wrapper.report;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.util.List;
import java.util.Map;
import java.util.stream.Stream;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** The tool's JSON reader: RFC 8259, strictly, and where a text is not JSON, where and why. */
class JsonTest {
    /** A value in one canonical line: objects and arrays as JSON, strings with \\uXXXX for all but printable ASCII. */
    static String show(Object value) {
        if (value instanceof Map<?, ?> map) {
            StringBuilder shown = new StringBuilder("{");
            for (Map.Entry<?, ?> member : map.entrySet()) {
                shown.append(shown.length() > 1 ? "," : "").append(show(member.getKey())).append(':').append(show(member.getValue()));
            }
            return shown.append('}').toString();
        }
        if (value instanceof List<?> list) {
            StringBuilder shown = new StringBuilder("[");
            for (Object item : list) shown.append(shown.length() > 1 ? "," : "").append(show(item));
            return shown.append(']').toString();
        }
        if (value instanceof String text) {
            StringBuilder shown = new StringBuilder("\"");
            for (char c : text.toCharArray()) {
                if (c >= 0x20 && c < 0x7f) shown.append(c); else Shown.escape(shown, c);
            }
            return shown.append('"').toString();
        }
        return value instanceof Json.Number number ? "#" + number.text() : String.valueOf(value);
    }

    static Stream<Arguments> valid() {
        return Stream.of(
            Arguments.of("{}", "{}"),
            Arguments.of(" \t\r\n[ ] \n", "[]"),
            Arguments.of("{\"a\": 1, \"b\": [true, false, null], \"c\": {}}", "{\"a\":#1,\"b\":[true,false,null],\"c\":{}}"),
            Arguments.of("\"\\u00fc\\uD83D\\uDE00 \\\" \\\\ \\/ \\b\\f\\n\\r\\t\"", "\"\\u00fc\\ud83d\\ude00 \" \\ / \\u0008\\u000c\\u000a\\u000d\\u0009\""),
            Arguments.of("\"\u00fc \u202e\"", "\"\\u00fc \\u202e\""),
            Arguments.of("[-0, 0.5e-3, 1E+2, -12.5E7, 123456789012345678901234567890]",
                         "[#-0,#0.5e-3,#1E+2,#-12.5E7,#123456789012345678901234567890]"),
            Arguments.of("{\"\": \"\", \"a b\": 0}", "{\"\":\"\",\"a b\":#0}"),
            Arguments.of("[".repeat(Json.DEPTH) + "]".repeat(Json.DEPTH), "[".repeat(Json.DEPTH) + "]".repeat(Json.DEPTH)));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource
    void valid(String text, String shown) throws Exception {
        assertEquals(shown, show(Json.parse(text)));
    }

    static Stream<Arguments> invalid() {
        return Stream.of(
            Arguments.of("", "line 1, column 1: the text ends where a value should be"),
            Arguments.of("   ", "line 1, column 4: the text ends where a value should be"),
            Arguments.of("{\"a\": 1,}", "line 1, column 9: a name in quotes expected, not '}'"),
            Arguments.of("[1,]", "line 1, column 4: ']' where a value should be"),
            Arguments.of("{\"a\": 1 \"b\": 2}", "line 1, column 9: ',' or '}' after a member expected, not '\"'"),
            Arguments.of("[1 2]", "line 1, column 4: ',' or ']' after an item expected, not '2'"),
            Arguments.of("{\"a\"}", "line 1, column 5: ':' after a name expected, not '}'"),
            Arguments.of("{a: 1}", "line 1, column 2: a name in quotes expected, not 'a'"),
            Arguments.of("{\"a\": 1, \"a\": 2}", "line 1, column 10: the name \"a\" given twice"),
            Arguments.of("[01]", "line 1, column 3: a number with a leading zero"),
            Arguments.of("[1.]", "line 1, column 4: no digits after a number's '.'"),
            Arguments.of("[-]", "line 1, column 3: a '-' with no digits after it"),
            Arguments.of("[1e]", "line 1, column 4: no digits in a number's exponent"),
            Arguments.of("[+1]", "line 1, column 2: '+' where a value should be"),
            Arguments.of("[.5]", "line 1, column 2: '.' where a value should be"),
            Arguments.of("[NaN]", "line 1, column 2: 'N' where a value should be"),
            Arguments.of("[tru]", "line 1, column 2: 't' where a value should be"),
            Arguments.of("['a']", "line 1, column 2: ''' where a value should be"),
            Arguments.of("\"a\\x\"", "line 1, column 4: a backslash before 'x', which is no escape"),
            Arguments.of("\"\\u12G4\"", "line 1, column 2: \\u needs four hex digits"),
            Arguments.of("\"\\u12\"", "line 1, column 2: \\u needs four hex digits"),
            Arguments.of("\"a\tb\"", "line 1, column 3: a control character (\\u0009) inside a string"),
            Arguments.of("\"a\nb\"", "line 1, column 3: a control character (\\u000a) inside a string"),
            Arguments.of("\"abc", "line 1, column 5: the text ends inside a string"),
            Arguments.of("true false", "line 1, column 6: more after the value"),
            Arguments.of("{}}", "line 1, column 3: more after the value"),
            Arguments.of("{\n  \"a\": 1,\n  \"b\": ?\n}", "line 3, column 8: '?' where a value should be"),
            Arguments.of("\u00a0[]", "line 1, column 1: \\u00a0 where a value should be"),
            Arguments.of("[1]\u000c", "line 1, column 4: more after the value"),
            Arguments.of("[".repeat(Json.DEPTH + 1) + "]".repeat(Json.DEPTH + 1),
                         "line 1, column " + (Json.DEPTH + 1) + ": nested deeper than " + Json.DEPTH));
    }

    @ParameterizedTest(name = "{1}")
    @MethodSource
    void invalid(String text, String why) {
        assertEquals(why, assertThrows(Json.Malformed.class, () -> Json.parse(text)).getMessage());
    }

    @Test
    void anIntegerIsALongOnlyWhereItIsOne() {
        assertEquals(Long.MAX_VALUE, new Json.Number("9223372036854775807").integer());
        assertEquals(-12L, new Json.Number("-12").integer());
        for (String text : List.of("9223372036854775808", "1.0", "1e2", "-0.5", "12345678901234567890123")) {
            assertEquals(null, new Json.Number(text).integer(), text);
        }
    }
}
