package org.tolvarin.wrapper.rewrite;

import java.lang.reflect.Modifier;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;

/**
 * The protocol between a wrapped class and the runtime it calls, in one
 * place: the prefix, the runtime's classes and where they go, the hook's
 * methods, the fields the tool adds, and the Flight Recorder event's. The
 * descriptors that differ by the kind of hook are {@link HookKind}'s, made
 * from these. The writer writes exactly this, and
 * {@code org.tolvarin.wrapper.runtime.NativeCalls}, {@code NativeCallEvent}
 * and {@code org.tolvarin.boot.JdkNativeCalls} answer to it (the unit tests
 * hold them to these names).
 */
public final class Protocol {
    /**
     * The native method prefix: a renamed native is this + its name. The
     * tolvarin agent registers the same text with the VM.
     */
    public static final String PREFIX = "zorvek_lumtrax_";

    /** The access flag of a native method (JVMS 4.6: ACC_NATIVE). */
    public static final int ACC_NATIVE = Modifier.NATIVE;
    /**
     * The access flag of a method that no source declares (JVMS 4.6:
     * ACC_SYNTHETIC): javac and javadoc leave such a member out of the class
     * they read. A renamed native carries it, and so does each field the tool
     * adds.
     */
    public static final int ACC_SYNTHETIC = 0x1000;

    /**
     * The runtime's package in the tool. In an output, each of its classes
     * that the output holds is in the package of the classes it serves, its
     * name this prefix's + its simple name: the package is replaced by the
     * output's package and {@link #PREFIX}, in every name the classes hold.
     */
    public static final String RUNTIME_PACKAGE = "org/tolvarin/wrapper/runtime/";
    /** The hook's class in the tool; known by name, since loading it here would start its registry. */
    public static final String HOOK_TEMPLATE = RUNTIME_PACKAGE + "NativeCalls";
    /** Its simple name in an output, in a package of the classes it serves. */
    public static final String HOOK_NAME = PREFIX + "NativeCalls";
    /** The Flight Recorder event's class in the tool. */
    public static final String EVENT_TEMPLATE = RUNTIME_PACKAGE + "NativeCallEvent";
    /** Its simple name in an output made with jfr. */
    public static final String EVENT_NAME = PREFIX + "NativeCallEvent";
    /**
     * The simple names of the runtime's classes that every output holds:
     * the hook, which collects; its report, which writes what it collected
     * (loaded at the first registration); its MBean, the class that names
     * no type of java.management and the MBean itself (loaded only where
     * asked for).
     */
    public static final List<String> RUNTIME = Collections.unmodifiableList(Arrays.asList("NativeCalls", "NativeCalls$NewThread",
        "NativeCallsReport", "NativeCallsReport$Native", "NativeCallsReport$Snapshot", "NativeCallsReport$Renderer",
        "NativeCallsBean", "NativeCallsBean$OpenMBean"));
    /** Of those, the MBean itself, the one that names java.management's types. */
    public static final String RUNTIME_MBEAN = "NativeCallsBean$OpenMBean";
    /**
     * Those an output made with jfr holds too: the events, the call's and
     * the periodic one of the counts, the fields they share, and what makes
     * the periodic one.
     */
    public static final List<String> RUNTIME_JFR = Collections.unmodifiableList(Arrays.asList("NativeMethodEvent",
        "NativeCallEvent", "NativeCallStatistics", "NativeCallStatistics$Emitter", "NativeCallStatistics$Listening"));

    /** The stem of the field that holds a wrapped class's counters. */
    public static final String COUNTER_FIELD = PREFIX + "calls$";
    /** The stem of the field that says whether the wrappers record events. */
    public static final String RECORDING_FIELD = PREFIX + "jfr$";
    /** Its type. */
    public static final String RECORDING_TYPE = "Z";

    /**
     * The class of a wrapped class's counters: one array, a counter per
     * wrapped native in each of the hook's slots, which the wrappers hand to
     * the hook with their native's index.
     */
    public static final String COUNTERS_CLASS = "java/util/concurrent/atomic/AtomicLongArray";
    /** The type of a wrapped class's counters field. */
    public static final String COUNTERS_TYPE = "L" + COUNTERS_CLASS + ";";

    /**
     * The hook of the JDK's own classes in a run-time image, inside
     * java.base, in a package of its own that java.base exports only to the
     * image's modules that call it.
     */
    public static final String JDK_HOOK = "org/tolvarin/boot/JdkNativeCalls";
    /** Its package. */
    public static final String JDK_HOOK_PACKAGE = "org/tolvarin/boot";
    /** Its classes: the hook, and what hands the JDK's classes to the runtime beside it once the VM has booted. */
    public static final List<String> JDK_HOOK_CLASSES = Collections.unmodifiableList(Arrays.asList(JDK_HOOK,
        JDK_HOOK + "$Adopter"));
    /**
     * The package of the declarations the hook is compiled against for the
     * runtime's classes it calls; in an image its references name the
     * runtime's classes beside it instead, in its package under the prefix.
     */
    public static final String JDK_HOOK_RUNTIME = JDK_HOOK_PACKAGE + "/runtime/";
    /**
     * The counters' type with that hook: a plain array, since the first of
     * the JDK's natives run before the atomic classes can.
     */
    public static final String JDK_COUNTERS_TYPE = "[J";

    /**
     * The mark of a method that stack traces leave out, honoured in the JDK's
     * own classes: a JDK image's renamed natives carry it.
     */
    public static final String JDK_HIDDEN = "Ljdk/internal/vm/annotation/Hidden;";

    /** The hook's method that a wrapper counts a call with: (the class's counters, the native's index). */
    public static final String COUNT = "count";

    /**
     * The hook's method that a timed wrapper adds its native's time with:
     * (the class's counters, the natives' count + the native's index,
     * nanoseconds; with the JDK's hook, the start its clock read gave).
     */
    public static final String ADD = "add";
    /** The clock a timed wrapper reads before and after its native. */
    public static final String CLOCK = "java/lang/System";
    /** Its method. */
    public static final String CLOCK_READ = "nanoTime";
    /** Its descriptor. */
    public static final String CLOCK_READ_DESCRIPTOR = "()J";

    /**
     * The JDK's hook's clock read, before a native (same descriptor): the
     * clock where the VM has come far enough to read it, else a start that
     * tells its {@link #ADD} to count the call untimed; the hook's ADD takes
     * that start instead of the nanoseconds and reads the clock again.
     */
    public static final String JDK_CLOCK_READ = "start";

    /** What a renamed native throws when it did not bind. */
    public static final String UNBOUND_ERROR = "java/lang/UnsatisfiedLinkError";
    /**
     * What a timed wrapper catches from its native, once an unbound native's
     * error has gone to its own handler: every other way out, whose time it
     * adds before it throws the same again.
     */
    public static final String THROWN = "java/lang/Throwable";

    /**
     * The hook's method that a wrapped class's static initializer gets its
     * counters from: (origin, class name, fingerprint, methods), and with the
     * JDK's hook the natives' count too.
     */
    public static final String COUNTERS = "counters";
    /**
     * The hook's method that a class wrapped with time gets its counters
     * from instead, with the same descriptor: two per method, the calls of
     * the i-th at i and its time (ns) at methods + i, in each slot. The
     * JDK's hook lays each slot out as the program's does.
     */
    public static final String TIMED_COUNTERS = "timedCounters";
    /** The hook's method that says whether the wrappers record events (jfr); the program's hook alone has it. */
    public static final String JFR = "jfr";
    /** Its descriptor. */
    public static final String JFR_DESCRIPTOR = "()Z";
    /** The hook's method that a wrapper hands an unbound native's error to: (error, counters, index) to the error to throw. */
    public static final String UNBOUND = "unbound";

    /**
     * How the methods of a class are listed for {@link #COUNTERS}: name,
     * descriptor, name, ..., each field ended by this, and in a field this
     * and {@link #ESCAPE} escaped ({@link #ESCAPED_FIELD_END}).
     */
    public static final char FIELD_END = '\n';
    /** What escapes a character in a field of the list: itself, twice, stands for itself. */
    public static final char ESCAPE = '\\';
    /** What follows {@link #ESCAPE} for a {@link #FIELD_END} in a field. */
    public static final char ESCAPED_FIELD_END = 'n';
    /** What a static initializer joins the pieces of a list too long for one constant with. */
    public static final String JOIN = "concat";
    /** Its class. */
    public static final String JOIN_OWNER = "java/lang/String";
    /** Its descriptor. */
    public static final String JOIN_DESCRIPTOR = "(Ljava/lang/String;)Ljava/lang/String;";

    /** The event's constructor, which takes nothing. */
    public static final String EVENT_NEW_DESCRIPTOR = "()V";
    /** The event's method that a wrapper calls before the native. */
    public static final String EVENT_BEGIN = "begin";
    /** The event's method that a wrapper calls after it. */
    public static final String EVENT_END = "end";
    /** The event's method that records it. */
    public static final String EVENT_COMMIT = "commit";
    /** The descriptor of those three. */
    public static final String EVENT_STEP_DESCRIPTOR = "()V";
    /** The event's method that says whether the call took at least the threshold. */
    public static final String EVENT_SHOULD_COMMIT = "shouldCommit";
    /** Its descriptor. */
    public static final String EVENT_SHOULD_COMMIT_DESCRIPTOR = "()Z";
    /** The event's field of the native's class (a binary name). */
    public static final String EVENT_CLASS_FIELD = "nativeClass";
    /** The event's field of the native's name. */
    public static final String EVENT_METHOD_FIELD = "methodName";
    /** The event's field of the native's descriptor. */
    public static final String EVENT_DESCRIPTOR_FIELD = "descriptor";
    /** The type of those three. */
    public static final String EVENT_FIELD_TYPE = "Ljava/lang/String;";

    /** The field that serialization reads a class's version from, and its type. */
    public static final String SERIAL_VERSION_UID = "serialVersionUID", SERIAL_VERSION_UID_TYPE = "J";

    private Protocol() {}
}
