package org.tolvarin.wrapper.runtime;

import java.security.AccessController;
import java.security.PrivilegedAction;

import jdk.jfr.Category;
import jdk.jfr.Description;
import jdk.jfr.FlightRecorder;
import jdk.jfr.FlightRecorderListener;
import jdk.jfr.Label;
import jdk.jfr.Name;
import jdk.jfr.Period;
import jdk.jfr.StackTrace;
import jdk.jfr.Timespan;

/**
 * The periodic Flight Recorder event of the counts, for outputs made with
 * --jfr: at each period of a recording (10 s unless its settings say
 * otherwise for {@code tolvarin.NativeCallStatistics}, as for the JDK's own
 * statistics events), one event per native called so far (its class, name
 * and descriptor, {@link NativeMethodEvent}'s), with its calls and,
 * where its class was wrapped with time, the time in it. The tool writes this
 * class beside the hook, named {@code zorvek_lumtrax_NativeCallStatistics};
 * the hook's first copy made with jfr in a VM has it registered, and it runs
 * in the recorder's own thread, never on a wrapper's call path.
 */
@Name("tolvarin.NativeCallStatistics")
@Label("Native Call Statistics")
@Description("The calls of a native method through its tolvarin wrapper so far, an event per native called")
@Category({"Java Application", "Native Calls"})
@StackTrace(false)
@Period("10 s")
public final class NativeCallStatistics extends NativeMethodEvent {
    /** An event, made at each period. */
    public NativeCallStatistics() {}

    /** The report block the native is counted in: its jar, folder or module. */
    @Label("Origin")
    @Description("The jar, folder or module of the class, as the report names it")
    public String origin;

    /** 1, or which other version of the class (another class file of its name and origin). */
    @Label("Version")
    @Description("1, or which other class file of that name and origin, in the order they were loaded")
    public int version;

    /** The calls so far. */
    @Label("Calls")
    @Description("The calls so far")
    public long calls;

    /** The time in the native so far (ns), 0 where its class was not wrapped with time. */
    @Label("Time")
    @Description("The time spent in the native so far, 0 where it was not wrapped with time")
    @Timespan(Timespan.NANOSECONDS)
    public long nanos;

    /**
     * Registers the event with the recorder once the recorder is set up
     * (at once where it is: a recording started with the VM): registering
     * it sets the recorder's metadata up, which a program that never
     * records should not pay for.
     */
    static void register() {
        AccessController.doPrivileged(new Listening());
    }

    /**
     * Adds the listener in a privileged action of the runtime's: before
     * Java 24 the recorder keeps the access control context a listener is
     * added in, which would hold the protection domains, and so the class
     * loaders, of the program's classes on the stack.
     */
    static final class Listening implements PrivilegedAction<Void> {
        @Override
        public Void run() {
            FlightRecorder.addListener(new Emitter());
            return null;
        }
    }

    /** What registers the event when the recorder is set up, and makes its events at each period. */
    static final class Emitter implements FlightRecorderListener, Runnable {
        private boolean registered;

        @Override
        public synchronized void recorderInitialized(FlightRecorder recorder) {
            if (registered) return;
            registered = true;
            FlightRecorder.addPeriodicEvent(NativeCallStatistics.class, this);
        }

        /** An event per native called so far. */
        @Override
        public void run() {
            for (NativeCallsReport.Native one : NativeCallsReport.snapshot(false).natives) {
                NativeCallStatistics event = new NativeCallStatistics();
                event.origin = one.origin;
                event.nativeClass = one.owner;
                event.methodName = one.name;
                event.descriptor = one.descriptor;
                event.version = one.version;
                event.calls = one.calls;
                event.nanos = one.nanos;
                event.commit();
            }
        }
    }
}
