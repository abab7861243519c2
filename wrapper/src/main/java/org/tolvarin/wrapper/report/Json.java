package org.tolvarin.wrapper.report;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Objects;

/**
 * A strict JSON reader (RFC 8259), the tool's own, so that the tool has no
 * dependency and the Java agent loads little at exit: one value, with
 * nothing after it but white space; an object as a {@link LinkedHashMap}
 * (a name given twice is refused), an array as a {@link List}, a string, a
 * {@link Number} as its text, {@link Boolean}, and {@code null}. What is not
 * JSON is refused with where (line and column, from 1) and why.
 */
final class Json {
    /** Deeper than this is refused rather than read by recursion without end. */
    static final int DEPTH = 256;

    /** What is not JSON: where, and why. */
    static final class Malformed extends Exception {
        private static final long serialVersionUID = 1L;

        Malformed(String message) {
            super(message);
        }
    }

    /** A number, as its text: JSON's grammar, checked; read as a long where it is one. */
    static final class Number {
        private final String text;

        Number(String text) {
            this.text = text;
        }

        public String text() {
            return text;
        }

        /** Its value, where it is an integer a long holds; else null. */
        Long integer() {
            int digits = text.startsWith("-") ? 1 : 0;
            for (int i = digits; i < text.length(); ++i) {
                if (text.charAt(i) < '0' || text.charAt(i) > '9') return null;
            }
            if (text.length() - digits > 19) return null;
            try {
                return Long.parseLong(text);
            } catch (NumberFormatException e) {
                return null;  // past a long's range
            }
        }

        @Override
        public boolean equals(Object o) {
            if (!(o instanceof Number)) return false;
            Number other = (Number) o;
            return Objects.equals(text, other.text);
        }

        @Override
        public int hashCode() {
            return Objects.hash(text);
        }

        @Override
        public String toString() {
            return "Number[text=" + text + "]";
        }
    }

    private final String text;
    private int at;

    private Json(String text) {
        this.text = text;
    }

    /**
     * The value `text` holds.
     *
     * @throws Malformed where it is not one JSON value, with where and why
     */
    static Object parse(String text) throws Malformed {
        Json json = new Json(text);
        json.space();
        Object value = json.value(0);
        json.space();
        if (json.at < text.length()) throw json.malformed("more after the value");
        return value;
    }

    private Object value(int depth) throws Malformed {
        if (at == text.length()) throw malformed("the text ends where a value should be");
        if (depth == DEPTH) throw malformed("nested deeper than " + DEPTH);
        char c = text.charAt(at);
        switch (c) {
            case '{':
                return object(depth);
            case '[':
                return array(depth);
            case '"':
                return string();
            case 't':
                return word("true", Boolean.TRUE);
            case 'f':
                return word("false", Boolean.FALSE);
            case 'n':
                return word("null", null);
            default:
                if (c == '-' || c >= '0' && c <= '9') return number();
                throw malformed(shown(c) + " where a value should be");
        }
    }

    private Map<String, Object> object(int depth) throws Malformed {
        Map<String, Object> members = new LinkedHashMap<>();
        ++at;
        space();
        if (next('}')) return members;
        for (;;) {
            if (at == text.length() || text.charAt(at) != '"') throw expected("a name in quotes");
            int start = at;
            String name = string();
            if (members.containsKey(name)) {
                at = start;
                throw malformed("the name \"" + Shown.printable(name) + "\" given twice");
            }
            space();
            if (!next(':')) throw expected("':' after a name");
            space();
            members.put(name, value(depth + 1));
            space();
            if (next('}')) return members;
            if (!next(',')) throw expected("',' or '}' after a member");
            space();
        }
    }

    private List<Object> array(int depth) throws Malformed {
        List<Object> items = new ArrayList<>();
        ++at;
        space();
        if (next(']')) return items;
        for (;;) {
            items.add(value(depth + 1));
            space();
            if (next(']')) return items;
            if (!next(',')) throw expected("',' or ']' after an item");
            space();
        }
    }

    private String string() throws Malformed {
        StringBuilder value = new StringBuilder();
        ++at;
        for (;;) {
            if (at == text.length()) throw malformed("the text ends inside a string");
            char c = text.charAt(at);
            if (c == '"') {
                ++at;
                return value.toString();
            }
            if (c < 0x20) throw malformed("a control character (" + shown(c) + ") inside a string");
            if (c != '\\') {
                value.append(c);
                ++at;
                continue;
            }
            if (at + 1 == text.length()) throw malformed("the text ends inside a string");
            char escaped = text.charAt(at + 1);
            int simple = "\"\\/bfnrt".indexOf(escaped);
            if (simple >= 0) {
                value.append("\"\\/\b\f\n\r\t".charAt(simple));
                at += 2;
            } else if (escaped == 'u') {
                value.append(unicode());
            } else {
                ++at;
                throw malformed("a backslash before " + shown(escaped) + ", which is no escape");
            }
        }
    }

    /** The character of a \\uXXXX escape, at it. */
    private char unicode() throws Malformed {
        if (at + 6 > text.length()) throw malformed("\\u needs four hex digits");
        int code = 0;
        for (int i = at + 2; i < at + 6; ++i) {
            char hex = text.charAt(i);
            int digit = hex < 0x80 ? "0123456789abcdef".indexOf(Character.toLowerCase(hex)) : -1;
            if (digit < 0) throw malformed("\\u needs four hex digits");
            code = code * 16 + digit;
        }
        at += 6;
        return (char) code;
    }

    private Number number() throws Malformed {
        int start = at;
        next('-');
        if (next('0')) {
            if (digit()) throw malformed("a number with a leading zero");
        } else if (!digits()) {
            throw malformed("a '-' with no digits after it");
        }
        if (next('.') && !digits()) throw malformed("no digits after a number's '.'");
        if (next('e') || next('E')) {
            if (!next('+')) next('-');
            if (!digits()) throw malformed("no digits in a number's exponent");
        }
        return new Number(text.substring(start, at));
    }

    private boolean digits() {
        boolean any = false;
        while (digit()) {
            ++at;
            any = true;
        }
        return any;
    }

    private boolean digit() {
        return at < text.length() && text.charAt(at) >= '0' && text.charAt(at) <= '9';
    }

    private Object word(String word, Object value) throws Malformed {
        if (!text.startsWith(word, at)) throw malformed(shown(text.charAt(at)) + " where a value should be");
        at += word.length();
        return value;
    }

    private boolean next(char c) {
        if (at == text.length() || text.charAt(at) != c) return false;
        ++at;
        return true;
    }

    /** White space as JSON has it: space, tab, line feed, carriage return; nothing else. */
    private void space() {
        while (at < text.length() && " \t\n\r".indexOf(text.charAt(at)) >= 0) ++at;
    }

    private Malformed expected(String what) {
        String found = at == text.length() ? "the end of the text" : shown(text.charAt(at));
        return malformed(what + " expected, not " + found);
    }

    /** A character in a refusal: ASCII in quotes, any other as \\uXXXX, which shows even white space. */
    private static String shown(char c) {
        return c >= 0x20 && c < 0x7f ? "'" + c + "'" : Shown.escape(new StringBuilder(), c).toString();
    }

    /** A refusal at the current place: line and column from 1, a column a character. */
    private Malformed malformed(String why) {
        int line = 1, column = 1;
        for (int i = 0; i < at; ++i) {
            if (text.charAt(i) == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        return new Malformed("line " + line + ", column " + column + ": " + why);
    }
}
