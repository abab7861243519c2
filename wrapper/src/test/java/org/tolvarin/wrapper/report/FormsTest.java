package org.tolvarin.wrapper.report;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** Each form of a merged report: text, CSV, JSON and the page; the form by the file's name. */
class FormsTest {
    private static Report merged() throws Exception {
        return Merge.of(Made.threeRuns(), note -> {});
    }

    @Test
    void theTextOfSeveralRunsListsThemThenTheirCallsTogether() throws Exception {
        assertEquals(String.join("\n",
            "run 1: pid 1 on box, app.Main, 2027-01-03T20:01:00.000Z to 2027-01-03T20:01:05.000Z, ended",
            "run 2: pid 2 on box, app.Main, 2027-01-03T20:02:00.000Z to 2027-01-03T20:02:05.000Z, ended",
            "run 3: pid 3 on box, app.Main, 2027-01-03T20:03:00.000Z to 2027-01-03T20:03:05.000Z, ended",
            "native calls in app.jar:",
            "  calls     in all       mean     median       99th    longest  native",
            "      5    13.0 \u00b5s    2.60 \u00b5s    2.05 \u00b5s    9.00 \u00b5s    9.00 \u00b5s  a.A.m()",
            "      5          -          -          -          -          -  a.A.n()",
            "native calls in classes:",
            "  calls     in all       mean     median       99th    longest  native",
            "      2          -          -          -          -          -  gen2.X.fast()",
            "      2          -          -          -          -          -  gen2.X.fast() (version 2)",
            "      1          -          -          -          -          -  gen2.X.extra()",
            "native calls: 15 calls in 3 runs, to 5 natives of 4, 5 and 4 wrapped, 13.0 \u00b5s in them",
            "native calls: 2 versions of gen2.X in classes, counted apart", ""),
            Form.TEXT.render(merged(), "\u00b5"));
        assertTrue(Form.TEXT.render(merged(), "u").contains("    2.60 us  "), "where the encoding has no micro sign");
    }

    @Test
    void aRunWithoutItsFactsAndNotAtExitSaysSo() {
        Report.Run run = new Report.Run(null, null, null, "2027-01-03T20:00:00Z", "2027-01-03T20:00:01Z", false,
                                        new Report.Vm("25", "v", "aarch64"), 0);
        assertEquals("run 2: pid unknown on an unknown host, main unknown, 2027-01-03T20:00:00Z to 2027-01-03T20:00:01Z,"
                     + " not ended (written while it ran)", TextForm.run(2, run));
        Report none = new Report(List.of(run, run), List.of(), List.of());
        assertEquals("no class with natives was wrapped in any of the 2 runs", TextForm.totals(none, "u"));
    }

    @Test
    void theTableHasAColumnOfCallsPerRunAndEmptyTimesWithoutTime() throws Exception {
        assertEquals(String.join("\r\n",
            "origin,class,method,descriptor,signature,version,calls,nanos,mean_nanos,median_nanos,p99_nanos,longest_nanos,"
            + "calls_run_1,calls_run_2,calls_run_3",
            "app.jar,a.A,m,()V,a.A.m(),1,5,13000,2600,2047,9000,9000,3,2,0",
            "app.jar,a.A,n,()V,a.A.n(),1,5,,,,,,1,0,4",
            "classes,gen2.X,extra,()I,gen2.X.extra(),1,1,,,,,,0,1,0",
            "classes,gen2.X,fast,(I)I,gen2.X.fast(),1,2,,,,,,1,1,0",
            "classes,gen2.X,fast,(I)I,gen2.X.fast(),2,2,,,,,,0,2,0", ""), Form.CSV.render(merged(), "u"));
        assertEquals(CsvForm.HEADER + "\r\napp.jar,a.A,n,()V,a.A.n(),1,4,,,,,\r\n",
                     Form.CSV.render(Made.threeRuns().get(2), "u"), "one run: no column per run");
    }

    @Test
    void theMergedJsonReadsBackAsItself() throws Exception {
        String json = Form.JSON.render(merged(), "u");
        assertEquals(json, Form.JSON.render(ReportReader.parse(json), "u"));
        assertTrue(json.contains("\"calls\": 5, \"runs\": [3, 2, 0], \"time\": {\"nanos\": 13000, \"longest\": 9000,"), json);
    }

    /** What a regular expression finds in a text, each match's first group. */
    private static List<String> all(String regex, String text) {
        List<String> found = new ArrayList<>();
        Matcher matcher = Pattern.compile(regex, Pattern.DOTALL).matcher(text);
        while (matcher.find()) found.add(matcher.group(1));
        return found;
    }

    @Test
    void thePageHoldsEverythingItselfWithARowPerNativeAndAColumnPerRun() throws Exception {
        String broken = Form.HTML.render(merged(), "u"), page = broken.replace("<wbr>", "");
        assertTrue(broken.contains("<td>gen2.<wbr>X</td><td data-name=\"fast\" data-descriptor=\"(I)I\">fast()</td>"),
                   "a name may break after a dot");
        assertTrue(page.startsWith("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"), page);
        for (String elsewhere : List.of("http", "url(", "@import", "<link", "<img", "<iframe", " src=")) {
            assertFalse(page.contains(elsewhere), elsewhere);
        }
        assertTrue(page.contains("<b>15</b> calls \u00b7 <b>13.0 \u00b5s</b> in natives \u00b7 <b>5</b> natives called of the"
                                 + " 4, 5 and 4 wrapped in the 3 runs"), page);
        String runs = all("<table id=\"runs\">(.*?)</table>", page).get(0);
        assertEquals(List.of("1", "2", "3"), all("<tr><td>([0-9]+)</td>", runs));
        String calls = all("<table id=\"calls\" class=\"sortable\">(.*?)</table>", page).get(0);
        assertEquals(List.of("Run 1", "Run 2", "Run 3"), all("<th class=\"n\">(Run [0-9]+)</th>", calls));
        List<String> rows = all("<tr data-i=\"[0-9]+\">(.*?)</tr>", calls);
        assertEquals(5, rows.size());
        assertEquals(13, all("<td(.*?)</td>", rows.get(0)).size(), rows.get(0));
        assertTrue(rows.get(0).startsWith("<td>app.jar</td><td>a.A</td><td data-name=\"m\" data-descriptor=\"()V\">m()</td>"
                                          + "<td class=\"n\" data-v=\"1\">1</td><td class=\"n\" data-v=\"5\">5</td>"
                                          + "<td class=\"n\" data-v=\"3\">3</td>"), rows.get(0));
        assertTrue(rows.get(0).contains("<td class=\"n\" data-v=\"2047\">2.05 \u00b5s</td>"), rows.get(0));
        assertTrue(rows.get(1).endsWith("<td class=\"n\" data-v=\"-1\">-</td>"), rows.get(1));
        assertEquals(5, all("<div class=\"label\">(.*?)</div>", all("id=\"most-calls\">(.*?)\n</div>", page).get(0)).size());
        assertEquals(List.of("a.A.m()"), all("<div class=\"label\">(.*?)</div>", all("id=\"most-time\">(.*?)\n</div>", page).get(0)));
        assertEquals(List.of("2 versions of gen2.X in classes, counted apart"), all("<li>(.*?)</li>", page));
    }

    @Test
    void thePageShowsTenNativesInEachChartAndEveryOneInItsTable() {
        List<Report.Native> natives = new ArrayList<>();
        for (int i = 0; i < 12; ++i) natives.add(Made.timed("a.jar", "A", "m" + (char) ('a' + i), i + 1, 1000L * i, 999, 9, i + 1));
        String page = Form.HTML.render(Made.report(Made.run(1, 12), List.of(), natives.toArray(new Report.Native[0])), "u")
            .replace("<wbr>", "");
        List<String> most = all("<div class=\"label\">(.*?)</div>", all("id=\"most-calls\">(.*?)\n</div>", page).get(0));
        assertEquals(HtmlForm.BARS, most.size());
        assertEquals("A.ml()", most.get(0));
        assertEquals(12, all("<tr data-i=\"([0-9]+)\">", page).size());
        assertTrue(page.contains("<div class=\"bar\" style=\"width:100.0%\">"), page);
        assertTrue(page.contains("table{width:100%;border-collapse:collapse;table-layout:fixed}"), "columns that fit");
        assertTrue(page.contains("overflow-wrap:anywhere"), "long names wrapped");
    }

    @Test
    void aRunThatCalledNothingRendersInEveryForm() throws Exception {
        Report none = new Report(List.of(Made.run(1, 4)), List.of(), List.of());
        assertEquals("native calls: none, of 4 natives wrapped\n", Form.TEXT.render(none, "u"));
        assertEquals(CsvForm.HEADER + "\r\n", Form.CSV.render(none, "u"));
        assertEquals(0, ReportReader.parse(Form.JSON.render(none, "u")).natives().size());
        String page = Form.HTML.render(none, "u");
        assertTrue(page.contains("<p id=\"totals\"><b>0</b> calls \u00b7 <b>0</b> natives called of the <b>4</b> wrapped</p>"),
                   page);
        assertTrue(page.contains("<h2>Most calls</h2>\n<p>None was called.</p>"), page);
    }

    @ParameterizedTest(name = "{0} -> {1}")
    @CsvSource({"r.json,JSON", "R.JSON,JSON", "out/r.csv,CSV", "r.html,HTML", "r.HTM,HTML", "r.txt,TEXT", "r,TEXT",
                "r.json.txt,TEXT", "/dev/stdout,TEXT", ".json,JSON"})
    void theFormFollowsTheFilesName(String name, Form form) {
        assertEquals(form, Form.of(Path.of(name)));
    }
}
