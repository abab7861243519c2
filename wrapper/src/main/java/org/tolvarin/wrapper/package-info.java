/**
 * The tolvarin native wrapper: it renames each native method {@code m} of
 * compiled classes to {@code zorvek_lumtrax_m} and puts a Java method
 * {@code m} in its place that counts the calls and calls the renamed native,
 * which binds to the original native code while the tolvarin JVM TI agent is
 * loaded. {@link org.tolvarin.wrapper.NativeWrapper} is the tool, from the
 * command line ({@code java -jar}) and from code
 * ({@link org.tolvarin.wrapper.NativeWrapper#wrap NativeWrapper.wrap});
 * {@link org.tolvarin.wrapper.NativeCalls} is the hook that the wrapped
 * classes call, and {@link org.tolvarin.wrapper.NativeCallEvent} their Flight
 * Recorder event.
 */
package org.tolvarin.wrapper;
