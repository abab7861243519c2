/**
 * The runtime that wrapped classes call, inside the user's program: the
 * hook {@link org.tolvarin.wrapper.runtime.NativeCalls}, which the tool
 * copies into each output (moved into a package of the classes it serves),
 * its report, its MBean and the Flight Recorder events. At load time the
 * tool's own copy serves, from the boot class path.
 *
 * <p>The rules it lives by, since it runs in every wrapped program, JDK
 * classes included: the Java 8 API alone (the event: Java 11's, for
 * jdk.jfr), what later releases add only through reflection where the VM has
 * it, so that a jar built for Java 8 still runs there; no lambdas or method
 * references (their bootstrap costs start-up time and loads classes of its
 * own); no class of the tool's but these, since an output holds these alone;
 * at load time, every JDK class that registering and counting use loaded
 * before the first class is transformed (what the MBean and the periodic
 * event use loads later, off the wrappers' path, in their own threads); a
 * class that names a module's types (jdk.jfr, java.management) loaded only
 * once this copy's module reads it, and only where the VM has it. Only what
 * the wrappers call is public in
 * {@code NativeCalls}; what the tool as a Java agent needs goes through
 * {@link org.tolvarin.wrapper.runtime.AgentAccess}, which no output holds.
 */
package org.tolvarin.wrapper.runtime;
