/**
 * The Maven plugin of the tolvarin native wrapper: its goal {@code wrap}
 * ({@link org.tolvarin.wrapper.maven.WrapMojo}) wraps native methods in the
 * build, as {@code java -jar native-wrapper.jar} does by hand.
 */
package org.tolvarin.wrapper.maven;
