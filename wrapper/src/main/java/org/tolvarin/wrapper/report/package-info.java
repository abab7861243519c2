/**
 * The reports of wrapped programs, on the tool's side: the runtime inside
 * a program only collects and writes its data (text, or JSON of format 2,
 * {@code docs/report.schema.json}); here a report file is read (a strict
 * JSON reader of the tool's own, {@code Json}; the model, {@code Report};
 * {@code ReportReader}), several are merged ({@code Merge}), and a report is
 * rendered in the form its file's name asks for ({@code Form}: text, JSON,
 * CSV, a page) and written safely ({@code ReportOutput}).
 * {@link org.tolvarin.wrapper.report.Reports} is the door: the command
 * {@code report} and the Maven goal through {@code NativeWrapper.report},
 * the Java agent at exit through {@code Reports.render}.
 */
package org.tolvarin.wrapper.report;
