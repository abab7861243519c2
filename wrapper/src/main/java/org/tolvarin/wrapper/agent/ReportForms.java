package org.tolvarin.wrapper.agent;

import java.io.IOException;

import org.tolvarin.wrapper.runtime.NativeCallsReport;

/**
 * The forms of the report that the runtime does not write (CSV, HTML), at
 * exit, by the tool's own renderers: the runtime hands over its JSON.
 */
final class ReportForms implements NativeCallsReport.Renderer {
    @Override
    public void render(String json, String path) throws IOException {
        throw new IOException("the tool's renderers are not here yet");
    }
}
