/**
 * The Maven plugin of the tolvarin native wrapper: its goal {@code wrap}
 * ({@link org.tolvarin.wrapper.maven.WrapMojo}) wraps native methods in the
 * build, as {@code java -jar native-wrapper.jar} does by hand, and its goal
 * {@code report} ({@link org.tolvarin.wrapper.maven.ReportMojo}) renders the
 * reports the wrapped programs wrote, as {@code java -jar native-wrapper.jar
 * report} does.
 */
package org.tolvarin.wrapper.maven;
