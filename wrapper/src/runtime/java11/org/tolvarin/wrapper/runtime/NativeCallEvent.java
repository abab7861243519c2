package org.tolvarin.wrapper.runtime;

import jdk.jfr.Category;
import jdk.jfr.Description;
import jdk.jfr.Event;
import jdk.jfr.Label;
import jdk.jfr.Name;
import jdk.jfr.StackTrace;
import jdk.jfr.Threshold;

/**
 * The Flight Recorder event of a wrapped native call, for outputs made with
 * --jfr: the tool writes this class beside the hook, moved into the same
 * package and named {@code zorvek_lumtrax_NativeCall}. A wrapper begins it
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
public final class NativeCallEvent extends Event {
    /** An event, begun by the wrapper. */
    public NativeCallEvent() {}

    /** The binary name of the class that declares the native method. */
    @Label("Class")
    @Description("The class that declares the native method")
    public String nativeClass;

    /** The native method's name, without the prefix. */
    @Label("Method")
    public String methodName;

    /** The native method's descriptor. */
    @Label("Descriptor")
    @Description("The method's descriptor, as in the class file")
    public String descriptor;
}
