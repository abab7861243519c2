package org.tolvarin.wrapper.agent;

import java.io.IOException;
import java.nio.file.Paths;

import org.tolvarin.wrapper.report.Reports;
import org.tolvarin.wrapper.runtime.NativeCallsReport;

/**
 * The forms of the report that the runtime does not write (CSV, HTML), at
 * exit, by the tool's own renderers: the runtime hands over its JSON. It
 * runs in a shutdown hook, after the counts are taken: the renderers load
 * only the tool's classes and plain ones of the JDK (no lambda, no regular
 * expression, no formatter), and the tool's classes are never wrapped.
 */
final class ReportForms implements NativeCallsReport.Renderer {
    @Override
    public void render(String json, String path) throws IOException {
        Reports.render(json, Paths.get(path));
    }
}
