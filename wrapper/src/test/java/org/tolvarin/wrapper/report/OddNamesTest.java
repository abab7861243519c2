package org.tolvarin.wrapper.report;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;

import org.junit.jupiter.api.Test;

/**
 * Names as a class file may hold them, in every form: quotes, a comma, <, &,
 * non-ASCII letters, a line end inside a class's and a method's name, a
 * right-to-left override. The data forms keep them exactly; the text and
 * the page show each native on its own line or row, in its own direction.
 */
class OddNamesTest {
    static final String ORIGIN = "we \"q\",<&>\u00fc.jar", OWNER = "a.\u202eB\nC", NAME = "line\r\nend,\"x\"",
                        DESCRIPTOR = "(Lx<y>&z;)V", SIGNATURE = OWNER + "." + NAME + "(x<y>&z)";

    static Report odd() {
        Report.Native odd = new Report.Native(ORIGIN, OWNER, NAME, DESCRIPTOR, SIGNATURE, "0123456789abcdef", 1, 2,
                                              new long[] {2}, null);
        Report.Native plain = new Report.Native(ORIGIN, "\u05e9\u05dc\u05d5\u05dd", "m", "()V", "\u05e9\u05dc\u05d5\u05dd.m()",
                                                "0123456789abcdef", 1, 1, new long[] {1}, null);
        return new Report(List.of(Made.run(1, 2)), List.of(odd, plain), List.of("not wrapped: " + OWNER + " in " + ORIGIN));
    }

    @Test
    void theJsonKeepsThemExactlyEscapingWhatWouldBreakOrTurnALine() throws Exception {
        String json = Form.JSON.render(odd(), "u");
        assertFalse(json.contains("\u202e"), json);
        assertTrue(json.contains("\"class\": \"a.\\u202eB\\u000aC\", \"name\": \"line\\u000d\\u000aend,\\\"x\\\"\""), json);
        Report.Native back = ReportReader.parse(json).natives().get(0);
        assertEquals(List.of(ORIGIN, OWNER, NAME, DESCRIPTOR, SIGNATURE),
                     List.of(back.origin(), back.owner(), back.name(), back.descriptor(), back.signature()));
    }

    /** A table read back by RFC 4180: CRLF between records, quoted fields with "" for a quote. */
    static List<List<String>> records(String csv) {
        List<List<String>> records = new ArrayList<>();
        List<String> record = new ArrayList<>();
        StringBuilder field = new StringBuilder();
        boolean quoted = false;
        for (int i = 0; i < csv.length(); ++i) {
            char c = csv.charAt(i);
            if (quoted && c == '"' && i + 1 < csv.length() && csv.charAt(i + 1) == '"') {
                field.append('"');
                ++i;
            } else if (c == '"') {
                quoted = !quoted;
            } else if (!quoted && c == ',') {
                record.add(field.toString());
                field.setLength(0);
            } else if (!quoted && c == '\r') {
                assertEquals('\n', csv.charAt(++i), "a record ends in CRLF");
                record.add(field.toString());
                field.setLength(0);
                records.add(record);
                record = new ArrayList<>();
            } else {
                field.append(c);
            }
        }
        assertTrue(field.length() == 0 && record.isEmpty() && !quoted, "the last record ends in CRLF");
        return records;
    }

    @Test
    void theTableKeepsThemExactlyQuoted() {
        List<List<String>> records = records(Form.CSV.render(odd(), "u"));
        assertEquals(3, records.size());
        assertEquals(List.of(ORIGIN, OWNER, NAME, DESCRIPTOR, SIGNATURE, "1", "2", "", "", "", "", ""), records.get(1));
    }

    @Test
    void theTextShowsEachNativeOnItsOwnLine() {
        String text = Form.TEXT.render(odd(), "u");
        assertFalse(text.contains("\u202e"), text);
        assertEquals(List.of("native calls in we \"q\",<&>\u00fc.jar:",
                             "      2  a.\\u202eB\\u000aC.line\\u000d\\u000aend,\"x\"(x<y>&z)",
                             "      1  \u05e9\u05dc\u05d5\u05dd.m()",
                             "native calls: 3 calls, to 2 natives of 2 wrapped",
                             "native calls: not wrapped: a.\\u202eB\\u000aC in we \"q\",<&>\u00fc.jar"),
                     List.of(text.split("\n")));
    }

    @Test
    void thePageEscapesThemAndShowsWhatWouldBreakOrTurnARow() {
        String broken = Form.HTML.render(odd(), "u"), page = broken.replace("<wbr>", "");
        assertTrue(broken.contains("<td>a.<wbr>\\u202eB\\u000aC</td>"), "a name may break after a dot");
        assertFalse(page.contains("\u202e"), "no character that turns a row's direction");
        assertFalse(page.contains("<y>") || page.contains("<&>") || page.contains("\"q\""), page);
        assertTrue(page.contains("<tr data-i=\"0\"><td>we &quot;q&quot;,&lt;&amp;&gt;\u00fc.jar</td>"
                                 + "<td>a.\\u202eB\\u000aC</td><td data-name=\"line&#13;&#10;end,&quot;x&quot;\" "
                                 + "data-descriptor=\"(Lx&lt;y&gt;&amp;z;)V\">line\\u000d\\u000aend,&quot;x&quot;(x&lt;y&gt;&amp;z)</td>"),
                   page);
        assertTrue(page.contains("<div class=\"label\">a.\\u202eB\\u000aC.line\\u000d\\u000aend,&quot;x&quot;(x&lt;y&gt;&amp;z)</div>"),
                   page);
        assertTrue(page.contains("<li>not wrapped: a.\\u202eB\\u000aC in we &quot;q&quot;,&lt;&amp;&gt;\u00fc.jar</li>"), page);
        assertTrue(page.contains("<td>\u05e9\u05dc\u05d5\u05dd</td>"), "a right-to-left script as it is");
    }
}
