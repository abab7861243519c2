package org.tolvarin.wrapper.report;

import java.nio.charset.Charset;
import java.util.List;

/**
 * How the report's forms show a name and a time to a person, as the
 * runtime's text does (its {@code printable} and {@code duration}, which the
 * tool cannot call: the runtime goes into users' programs and opens nothing
 * to the tool; {@code ReportTextTest} holds the two alike). Without
 * {@code String.format}, whose formatter loads regular expressions: the Java
 * agent renders in a shutdown hook.
 */
final class Shown {
    private static final String HEX = "0123456789abcdef";

    private Shown() {}

    /** Whether a character would break a line or turn the text's direction: shown as \\uXXXX. */
    static boolean hidden(char c) {
        return c < 0x20 || c == 0x7f || c >= 0x202a && c <= 0x202e || c >= 0x2066 && c <= 0x2069;
    }

    /** A name on one line and in its own direction: control and bidi control characters as \\uXXXX. */
    static String printable(String text) {
        StringBuilder line = null;
        for (int i = 0; i < text.length(); ++i) {
            char c = text.charAt(i);
            if (hidden(c) && line == null) line = new StringBuilder(text.substring(0, i));
            if (line == null) continue;
            if (hidden(c)) {
                escape(line, c);
            } else {
                line.append(c);
            }
        }
        return line == null ? text : line.toString();
    }

    /** A character as \\uXXXX, four lower-case hex digits. */
    static StringBuilder escape(StringBuilder to, char c) {
        to.append("\\u");
        for (int shift = 12; shift >= 0; shift -= 4) to.append(HEX.charAt(c >> shift & 0xf));
        return to;
    }

    /** Items as a sentence lists them: a, b and c. */
    static String and(List<String> items) {
        StringBuilder list = new StringBuilder();
        for (int i = 0; i < items.size(); ++i) {
            list.append(i == 0 ? "" : i == items.size() - 1 ? " and " : ", ").append(items.get(i));
        }
        return list.toString();
    }

    /** The micro sign where `charset` has it, else u, as the runtime chooses for its standard error. */
    static String micro(Charset charset) {
        return charset.newEncoder().canEncode('\u00b5') ? "\u00b5" : "u";
    }

    /**
     * A time in the unit that fits it, three figures, rounded half up: 393 ns,
     * 4.70 µs, 50.2 ms, 12.3 s (in whole numbers, as the runtime's doubles
     * give it for any time under a hundred days).
     */
    static String duration(long nanos, String micro) {
        if (nanos < 1000) return nanos + " ns";
        long scale = 1000;
        int unit = 1;
        while (unit < 3 && nanos >= 999 * scale + scale / 2) {
            scale *= 1000;
            ++unit;
        }
        int decimals = nanos >= 99950 * (scale / 1000) ? 0 : nanos >= 9995 * (scale / 1000) ? 1 : 2;
        long step = decimals == 0 ? scale : decimals == 1 ? scale / 10 : scale / 100;
        long rounded = nanos / step + (nanos % step * 2 >= step ? 1 : 0);
        StringBuilder figures = new StringBuilder().append(rounded);
        if (decimals > 0) {
            while (figures.length() <= decimals) figures.insert(0, '0');
            figures.insert(figures.length() - decimals, '.');
        }
        return figures.append(' ').append(new String[] {"ns", micro + "s", "ms", "s"}[unit]).toString();
    }
}
