package org.tolvarin.wrapper.report;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.stream.Stream;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.tolvarin.wrapper.Refusal;

/** A report file read strictly, and refused in one line that names the file and why. */
class ReportReaderTest {
    /** A report of two runs: a native with time, and one without. */
    static final String TWO_RUNS = """
        {
          "format": 2,
          "runs": [
            {"pid": 4711, "host": "box", "main": "app.Main", "start": "2027-01-03T20:00:00.000Z", "end": "2027-01-03T20:00:05.000Z", "ended": true, "vm": {"release": "17.0.9", "vendor": "Debian", "processor": "amd64"}, "wrapped": 3},
            {"pid": null, "host": null, "main": null, "start": "2027-01-03T21:00:00Z", "end": "2027-01-03T21:00:01.5+01:00", "ended": false, "vm": {"release": "25", "vendor": "Eclipse Adoptium", "processor": "amd64"}, "wrapped": 3}
          ],
          "natives": [
            {"origin": "app.jar", "class": "a.B", "name": "m", "descriptor": "(I)I", "signature": "a.B.m(int)", "fingerprint": "0123456789abcdef", "version": 1, "calls": 3, "runs": [1, 2]},
            {"origin": "app.jar", "class": "a.A", "name": "n", "descriptor": "()V", "signature": "a.A.n()", "fingerprint": "0123456789abcdef", "version": 1, "calls": 2, "runs": [2, 0], "time": {"nanos": 900, "longest": 600, "buckets": [0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]}}
          ],
          "notes": ["a note"]
        }
        """;

    @Test
    void aReportIsReadInTheRuntimesOrder() throws Exception {
        Report report = ReportReader.parse(TWO_RUNS);
        assertEquals(List.of(4711L, "box", "app.Main", true, "17.0.9", 3L),
                     List.of(report.runs().get(0).pid(), report.runs().get(0).host(), report.runs().get(0).main(),
                             report.runs().get(0).ended(), report.runs().get(0).vm().release(), report.runs().get(0).wrapped()));
        assertEquals(null, report.runs().get(1).pid());
        assertEquals(List.of("a.A.n()", "a.B.m(int)"), List.of(report.natives().get(0).signature(),
                                                                report.natives().get(1).signature()));
        assertEquals(600, report.natives().get(0).time().longest());
        assertEquals(List.of("a note"), report.notes());
    }

    /** A run, as a report holds it. */
    static final String RUN = "{\"pid\": 1, \"host\": \"h\", \"main\": \"M\", \"start\": \"2027-01-03T20:00:00.000Z\", "
                              + "\"end\": \"2027-01-03T20:00:00.000Z\", \"ended\": true, \"vm\": {\"release\": \"17\", "
                              + "\"vendor\": \"v\", \"processor\": \"amd64\"}, \"wrapped\": 1}";

    /** The report with its first `from` replaced by `to`: one fault each. */
    private static Arguments fault(String from, String to, String why) {
        if (!TWO_RUNS.contains(from)) throw new IllegalArgumentException(from);
        return Arguments.of(TWO_RUNS.replaceFirst(java.util.regex.Pattern.quote(from), java.util.regex.Matcher.quoteReplacement(to)), why);
    }

    static Stream<Arguments> refused() {
        return Stream.of(
            Arguments.of("{\"format\": 2,\n  \"runs\": [}", "not JSON (line 2, column 12: '}' where a value should be)"),
            Arguments.of("native calls in a.jar:\n", "not JSON (line 1, column 1: 'n' where a value should be)"),
            Arguments.of("[]", "not a report: JSON, but not an object"),
            Arguments.of("{\"format\": 1, \"vm\": {}, \"blocks\": [], \"notes\": []}",
                         "format 1, not 2 (made by an older tool: wrap and run the program again with this one)"),
            fault("\"format\": 2", "\"format\": 3", "format 3, not 2 (made by a newer tool: render it with that one)"),
            fault("\"format\": 2", "\"format\": \"2\"", "format: not an integer"),
            fault("\"format\": 2,", "", "no \"format\""),
            fault("\"notes\": [\"a note\"]", "\"notes\": [\"a note\"], \"extra\": 1",
                  "a field \"extra\" that format 2 does not have"),
            Arguments.of("{\"format\": 2, \"runs\": [], \"natives\": [], \"notes\": []}",
                         "runs: empty, where a report holds at least one run"),
            fault("\"pid\": 4711", "\"pid\": \"4711\"", "runs[0].pid: not an integer or null"),
            fault("\"pid\": 4711", "\"pid\": 4711.5", "runs[0].pid: not an integer or null"),
            fault("\"host\": \"box\", ", "", "runs[0]: no \"host\""),
            fault("\"start\": \"2027-01-03T20:00:00.000Z\"", "\"start\": \"2027-01-03 20:00\"",
                  "runs[0].start: not a date and time (2027-01-03T20:00:00.000Z)"),
            fault("\"start\": \"2027-01-03T20:00:00.000Z\"", "\"start\": \"2027-13-03T20:00:00Z\"",
                  "runs[0].start: not a date and time (2027-01-03T20:00:00.000Z)"),
            fault("\"ended\": true", "\"ended\": 1", "runs[0].ended: not true or false"),
            fault("\"release\": \"17.0.9\", ", "", "runs[0].vm: no \"release\""),
            fault("\"vendor\": \"Debian\"", "\"vendor\": \"Debian\", \"os\": \"Linux\"",
                  "runs[0].vm: a field \"os\" that format 2 does not have"),
            fault("\"wrapped\": 3}", "\"wrapped\": -1}", "runs[0].wrapped: not an integer of at least 0"),
            fault("\"calls\": 3, ", "", "natives[0]: no \"calls\""),
            fault("\"calls\": 3", "\"calls\": 0", "natives[0].calls: not an integer of at least 1"),
            fault("\"calls\": 3", "\"calls\": 4", "natives[0].calls: 4, not the sum of its runs' (3)"),
            fault("\"runs\": [1, 2]", "\"runs\": [3]", "natives[0].runs: 1 count, not one for each of the 2 runs"),
            fault("\"runs\": [1, 2]", "\"runs\": [1, -2]", "natives[0].runs[1]: not an integer of at least 0"),
            fault("\"runs\": [1, 2]", "\"runs\": 3", "natives[0].runs: not an array"),
            fault("\"class\": \"a.B\"", "\"class\": null", "natives[0].class: not a string"),
            fault("\"version\": 1", "\"version\": 0", "natives[0].version: not an integer of at least 1"),
            fault("\"class\": \"a.A\"", "\"class\": \"a.B\", \"x\": 1", "natives[1]: a field \"x\" that format 2 does not have"),
            fault("\"class\": \"a.A\", \"name\": \"n\", \"descriptor\": \"()V\"",
                  "\"class\": \"a.B\", \"name\": \"m\", \"descriptor\": \"(I)I\"",
                  "natives[1]: the same native as natives[0] (origin, class, name, descriptor and fingerprint)"),
            fault("\"nanos\": 900, ", "", "natives[1].time: no \"nanos\""),
            fault("\"buckets\": [0, ", "\"buckets\": [", "natives[1].time.buckets: 31 counts, not 32"),
            fault("\"buckets\": [0, ", "\"buckets\": [0.5, ", "natives[1].time.buckets[0]: not an integer of at least 0"),
            Arguments.of("{\"format\": 2, \"runs\": [" + RUN + "], \"natives\": [{\"origin\": \"o\", \"class\": \"c\", "
                         + "\"name\": \"n\", \"descriptor\": \"()V\", \"signature\": \"c.n()\", \"fingerprint\": \"f\", "
                         + "\"version\": 1, \"calls\": 1, \"runs\": [1], \"time\": 5}], \"notes\": []}",
                         "natives[0].time: not an object"),
            fault("[\"a note\"]", "[\"a note\", 7]", "notes[1]: not a string"));
    }

    @ParameterizedTest(name = "{1}")
    @MethodSource
    void refused(String json, String why, @TempDir Path dir) throws Exception {
        Path file = dir.resolve("r.json");
        Files.writeString(file, json);
        assertEquals(file + ": " + why, assertThrows(Refusal.class, () -> ReportReader.read(file)).getMessage());
    }

    @Test
    void aFileThatIsNoReportIsRefusedNamingIt(@TempDir Path dir) throws Exception {
        Path latin = dir.resolve("latin.json");
        Files.write(latin, "{\"format\": 2, \"x\": \"\u00fc\"}".getBytes(StandardCharsets.ISO_8859_1));
        assertEquals(latin + ": not UTF-8 (at byte offset 20)", assertThrows(Refusal.class, () -> ReportReader.read(latin)).getMessage());
        assertEquals(dir + ": is a folder, not a report", assertThrows(Refusal.class, () -> ReportReader.read(dir)).getMessage());
        Path missing = dir.resolve("missing.json");
        assertEquals(missing + ": No such file or directory",
                     assertThrows(Refusal.class, () -> ReportReader.read(missing)).getMessage());
        Path odd = dir.resolve("line\nend.json");
        Files.writeString(odd, "");
        assertEquals(dir + "/line\\u000aend.json: not JSON (line 1, column 1: the text ends where a value should be)",
                     assertThrows(Refusal.class, () -> ReportReader.read(odd)).getMessage());
    }

    @Test
    void aByteOrderMarkIsPassedOver(@TempDir Path dir) throws Exception {
        Path file = dir.resolve("r.json");
        Files.writeString(file, "\ufeff" + TWO_RUNS);
        assertEquals(2, ReportReader.read(file).runs().size());
    }
}
