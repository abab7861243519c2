/**
 * The tolvarin native wrapper: it renames each native method {@code m} of
 * compiled classes to {@code zorvek_lumtrax_m} and puts a Java method
 * {@code m} in its place that counts the calls and calls the renamed native,
 * which binds to the original native code while the tolvarin JVM TI agent is
 * loaded. This package is its API: {@link org.tolvarin.wrapper.NativeWrapper}
 * with its {@link org.tolvarin.wrapper.Options}, its
 * {@link org.tolvarin.wrapper.Refusal} and a
 * {@link org.tolvarin.wrapper.Listener} for notes. The rest of the tool lies
 * in its own packages: {@code engine} (a run over a jar or a folder),
 * {@code classfile} (what the tool reads of a class file itself),
 * {@code rewrite} (the protocol between wrappers and their runtime, and the
 * two rewriters), {@code cli} and {@code agent} (the command line and the
 * Java agent), and {@code runtime}, what the wrapped classes call.
 */
package org.tolvarin.wrapper;
