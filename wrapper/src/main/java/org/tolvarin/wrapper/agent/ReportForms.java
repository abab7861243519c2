package org.tolvarin.wrapper.agent;

import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.IOException;
import java.nio.charset.Charset;
import java.nio.file.Paths;

import org.tolvarin.wrapper.report.Reports;
import org.tolvarin.wrapper.runtime.NativeCallsReport;

/**
 * The forms of the report that the runtime does not write (CSV, HTML), at
 * exit, by the tool's own renderers: the runtime hands over its JSON. It
 * runs in a shutdown hook, after the counts are taken: the renderers load
 * only the tool's classes and plain ones of the JDK (no lambda, no regular
 * expression, no formatter), and the tool's classes are never wrapped. The
 * notes a table has no place for go to the standard error the VM started
 * with, as the runtime's own lines do (not System.err, which the program
 * may have pointed elsewhere).
 */
final class ReportForms implements NativeCallsReport.Renderer {
    @Override
    public void render(String json, String path) throws IOException {
        String notes = Reports.render(json, Paths.get(path));
        if (notes.isEmpty()) return;
        String encoding = System.getProperty("stderr.encoding", System.getProperty("sun.stderr.encoding"));
        FileOutputStream err = new FileOutputStream(FileDescriptor.err);
        err.write(notes.getBytes(encoding == null || !Charset.isSupported(encoding) ? Charset.defaultCharset()
                                                                                  : Charset.forName(encoding)));
        err.flush();
    }
}
