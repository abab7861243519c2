package org.tolvarin.wrapper.runtime;

import jdk.jfr.Category;
import jdk.jfr.Description;
import jdk.jfr.Label;
import jdk.jfr.Name;
import jdk.jfr.StackTrace;
import jdk.jfr.Threshold;

/**
 * The Flight Recorder event of a wrapped native call, for outputs made with
 * --jfr: the tool writes this class beside the hook, moved into the same
 * package and named {@code zorvek_lumtrax_NativeCallEvent}. A wrapper begins it
 * before the native call and ends it after; JFR records the duration, the
 * thread and the stack trace, and, like the JDK's own I/O events, only calls
 * that took at least the threshold (20 ms unless the recording's settings
 * say otherwise for {@code tolvarin.NativeCall}). Only loaded where the VM
 * has the jdk.jfr module (the hook tells the wrappers).
 */
@Name("tolvarin.NativeCall")
@Label("Native Call")
@Description("A call of a native method through its tolvarin wrapper")
@Category({"Java Application", "Native Calls"})
@StackTrace(true)
@Threshold("20 ms")
public final class NativeCallEvent extends NativeMethodEvent {
    /** An event, begun by the wrapper; its fields are {@link NativeMethodEvent}'s. */
    public NativeCallEvent() {}
}
