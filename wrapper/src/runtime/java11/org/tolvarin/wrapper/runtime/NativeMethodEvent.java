package org.tolvarin.wrapper.runtime;

import jdk.jfr.Description;
import jdk.jfr.Event;
import jdk.jfr.Label;

/**
 * What the tool's Flight Recorder events say of the native method they are
 * about: its class, name and descriptor, as the report names it. The tool
 * writes this class beside the hook with the events, named
 * {@code zorvek_lumtrax_NativeMethodEvent}; it is no event of its own.
 */
public abstract class NativeMethodEvent extends Event {
    /** An event about a native method. */
    protected NativeMethodEvent() {}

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
