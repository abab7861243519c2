package org.tolvarin.wrapper.report;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.tolvarin.wrapper.NativeWrapper;
import org.tolvarin.wrapper.Refusal;
import org.tolvarin.wrapper.runtime.RuntimeReports;
import org.tolvarin.wrapper.runtime.RuntimeReports.Row;

/** Reports read from files and written to one: whole, in its form, or not at all, and nothing else beside it. */
class ReportsTest {
    @TempDir
    Path dir;

    private List<Path> threeFiles() throws Exception {
        List<Path> files = new ArrayList<>();
        for (Report report : Made.threeRuns()) {
            files.add(Files.writeString(dir.resolve("run-" + (files.size() + 1) + ".json"), Form.JSON.render(report, "u")));
        }
        return files;
    }

    private List<String> names() throws Exception {
        try (Stream<Path> files = Files.list(dir)) {
            return files.map(file -> file.getFileName().toString()).sorted().toList();
        }
    }

    @Test
    void theOutputReplacesAFileWholeKeepingItsPermissions() throws Exception {
        List<Path> files = threeFiles();
        Path output = Files.writeString(dir.resolve("merged.csv"), "old\n");
        Files.setPosixFilePermissions(output, PosixFilePermissions.fromString("rw-r-----"));
        assertEquals(3, Reports.write(files, output, note -> {}));
        assertEquals(Form.CSV.render(Merge.of(Made.threeRuns(), note -> {}), "u"), Files.readString(output));
        assertEquals("rw-r-----", PosixFilePermissions.toString(Files.getPosixFilePermissions(output)));
        assertEquals(List.of("merged.csv", "run-1.json", "run-2.json", "run-3.json"), names());
    }

    @Test
    void aRefusalWritesNothing() throws Exception {
        List<Path> files = new ArrayList<>(threeFiles());
        files.add(1, Files.writeString(dir.resolve("old.json"), "{\"format\": 1, \"vm\": {}, \"blocks\": [], \"notes\": []}"));
        Path output = Files.writeString(dir.resolve("merged.html"), "old\n");
        Refusal refused = assertThrows(Refusal.class, () -> Reports.write(files, output, note -> {}));
        assertEquals(files.get(1) + ": format 1, not 2 (made by an older tool: wrap and run the program again with this one)",
                     refused.getMessage());
        assertEquals("old\n", Files.readString(output));
        assertEquals(List.of("merged.html", "old.json", "run-1.json", "run-2.json", "run-3.json"), names());
        Path folder = Files.createDirectory(dir.resolve("out.json"));
        assertEquals(folder + ": is a folder", assertThrows(Refusal.class, () -> Reports.write(files.subList(0, 1), folder,
                                                                                            note -> {})).getMessage());
        Path nowhere = dir.resolve("missing/out.json");
        assertEquals(nowhere + ": No such file or directory",
                     assertThrows(Refusal.class, () -> Reports.write(files.subList(0, 1), nowhere, note -> {})).getMessage());
    }

    @Test
    void theApiRefusesNoReportsInOneLine() {
        assertEquals("no report given", assertThrows(Refusal.class, () -> NativeWrapper.report(List.of(),
                                                                                              dir.resolve("r.html"),
                                                                                              note -> {})).getMessage());
    }

    @Test
    void aReportIsRenderedOverItselfAsTheRuntimeSuggests() throws Exception {
        Path page = Files.writeString(dir.resolve("r.html"), Form.JSON.render(Made.threeRuns().get(0), "u"));
        assertEquals(1, Reports.write(List.of(page), page, note -> {}));
        assertTrue(Files.readString(page).startsWith("<!DOCTYPE html>"));
        assertEquals(List.of("r.html"), names());
    }

    @Test
    void theTextIsAsTheFormRendersIt() throws Exception {
        assertEquals(Form.TEXT.render(Merge.of(Made.threeRuns(), note -> {}), "u"),
                     Reports.text(threeFiles(), StandardCharsets.US_ASCII, note -> {}));
    }

    /** At load time, at exit: the runtime's JSON of the run into a CSV or a page, through a link to where it leads. */
    @Test
    void atLoadTimeTheRuntimesJsonIsRenderedIntoItsForm() throws Exception {
        String json = RuntimeReports.of(true, 2, List.of("a\nnote"), List.of(Row.of("a.jar", "A", "m", "()V", 1, 3))).json();
        Path csv = dir.resolve("r.csv");
        assertEquals("native calls: a\\u000anote\n", Reports.render(json, csv), "the notes a table has no place for");
        assertEquals(CsvForm.HEADER + "\r\na.jar,A,m,()V,A.m(),1,3,,,,,\r\n", Files.readString(csv));
        Path target = Files.writeString(dir.resolve("target.html"), "old");
        Path link = Files.createSymbolicLink(dir.resolve("link.html"), target.getFileName());
        assertEquals("", Reports.render(json, link));
        assertTrue(Files.readString(target).contains("<li>a\\u000anote</li>"));
        assertTrue(Files.isSymbolicLink(link));
        assertTrue(Files.readString(target).contains("<td data-name=\"m\" data-descriptor=\"()V\">m()</td>"));
        assertEquals(List.of("link.html", "r.csv", "target.html"), names());
        assertEquals("the runtime's report: not JSON (line 1, column 1: the text ends where a value should be)",
                     assertThrows(java.io.IOException.class, () -> Reports.render("", csv)).getMessage());
    }
}
