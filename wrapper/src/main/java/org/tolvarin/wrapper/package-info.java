/**
 * The tolvarin native wrapper: it renames each native method {@code m} of
 * compiled classes to {@code zorvek_lumtrax_m} and puts a Java method
 * {@code m} in its place that counts the calls and calls the renamed native,
 * which binds to the original native code while the tolvarin JVM TI agent is
 * loaded. This package is its API: {@link org.tolvarin.wrapper.NativeWrapper}
 * with the options of each job ({@link org.tolvarin.wrapper.WrapOptions},
 * {@link org.tolvarin.wrapper.ImageOptions},
 * {@link org.tolvarin.wrapper.LoadTimeOptions}, all of
 * {@link org.tolvarin.wrapper.Option}s), its
 * {@link org.tolvarin.wrapper.Refusal} and {@link org.tolvarin.wrapper.Notes}.
 * The rest of the tool lies in its own packages, each using only those
 * below it: {@code classfile} (what the tool reads of a class file itself),
 * {@code common} (what the routes share: messages, the tool's own class
 * files, work trees), {@code rewrite} (the protocol between wrappers and
 * their runtime, the kinds of hook, the plan and the two rewriters),
 * {@code step} (one class through the tool, the same on every route), the
 * routes {@code engine} (a jar or a folder), {@code jdk} (a run-time image)
 * and {@code agent} (the Java agent), {@code report} (reports read, merged
 * and rendered), {@code cli} (the command line, a command per job), and
 * {@code runtime}, what the wrapped classes call.
 */
package org.tolvarin.wrapper;
