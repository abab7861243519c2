package org.tolvarin.wrapper;

import java.util.Map;
import java.util.concurrent.ConcurrentMap;
import java.util.concurrent.ConcurrentSkipListMap;
import java.util.concurrent.atomic.LongAdder;
import java.util.concurrent.locks.LockSupport;

/**
 * The hook of the wrappers: the tool writes this class into each output,
 * moved into a package of the wrapped classes and named
 * {@code zorvek_lumtrax_NativeCalls} there, so that a module has it in a
 * package of its own and two wrapped jars never share a package. It needs
 * java.base only.
 *
 * <p>Every copy of it in the VM (one per wrapped jar and class loader) counts
 * into one registry, so that the report at exit lists each method once per
 * jar: the first copy makes the registry and parks a daemon thread named
 * "tolvarin native calls" that holds it (as the thread's uncaught-exception
 * handler, seen by the other copies as a {@code java.util.Map}, a class all of
 * them share), and registers the shutdown hook that prints it. A wrapper only
 * increments its counter, which scales with threads.
 */
public final class NativeCalls extends ConcurrentSkipListMap<String, LongAdder>
    implements Thread.UncaughtExceptionHandler, Runnable {
    private static final long serialVersionUID = 1L;
    private static final String NAME = "tolvarin native calls";
    private static final ConcurrentMap<String, LongAdder> REGISTRY = registry();

    private NativeCalls() {}

    /**
     * The counter of a wrapped method, called once per method by the static
     * initializer of its class. `jar` is the file the class was wrapped in;
     * in a named module the report names the module instead.
     *
     * @param jar    the jar's or folder's file name
     * @param method the method, as {@code Class.name(descriptor)}
     * @return the method's counter, shared by every copy of the hook in the VM
     */
    public static LongAdder counter(String jar, String method) {
        Module module = NativeCalls.class.getModule();
        String key = (module.isNamed() ? module.getName() : jar) + "\n" + method;
        LongAdder counter = REGISTRY.get(key);
        if (counter == null) {
            LongAdder made = new LongAdder();
            counter = REGISTRY.putIfAbsent(key, made);
            if (counter == null) counter = made;
        }
        return counter;
    }

    /**
     * Whether the wrappers record Flight Recorder events (made with --jfr):
     * where the VM has the jdk.jfr module, which a named module is then made
     * to read; elsewhere (a java.base image) they make none.
     *
     * @return whether the VM has Flight Recorder
     */
    public static boolean jfr() {
        Module jfr = ModuleLayer.boot().findModule("jdk.jfr").orElse(null);
        if (jfr == null) return false;
        Module self = NativeCalls.class.getModule();
        if (self.isNamed() && !self.canRead(jfr)) self.addReads(jfr);
        return true;
    }

    /**
     * What a wrapper throws when its renamed native did not bind: without
     * the agent, the error says so.
     *
     * @param error  what the VM threw
     * @param method the wrapped method, as {@code Class.name(descriptor)}
     * @return the error to throw
     */
    public static UnsatisfiedLinkError unbound(UnsatisfiedLinkError error, String method) {
        Boolean loaded = agentLoaded();
        if (Boolean.TRUE.equals(loaded)) return error;
        String why = loaded == null ? "is the tolvarin agent loaded (-agentpath:)? " : "the tolvarin agent (-agentpath:) is not loaded: ";
        UnsatisfiedLinkError unbound = new UnsatisfiedLinkError(
            error.getMessage() + ": " + why + method + " was wrapped, and its native code binds only with the agent");
        unbound.initCause(error);
        return unbound;
    }

    /** Whether the VM's command line loads the agent; null if it cannot be told. */
    private static Boolean agentLoaded() {
        StringBuilder options = new StringBuilder();
        for (String variable : new String[] {"JAVA_TOOL_OPTIONS", "JDK_JAVA_OPTIONS", "_JAVA_OPTIONS"}) {
            String value = System.getenv(variable);
            if (value != null) options.append(' ').append(value);
        }
        String[] arguments = ProcessHandle.current().info().arguments().orElse(null);
        if (arguments == null && options.length() == 0) return null;
        if (arguments != null) {
            for (String argument : arguments) options.append(' ').append(argument);
        }
        String text = options.toString();
        return text.matches("(?s).*-agentpath:\\S*tolvarin\\S*.*") || text.contains("-agentlib:tolvarin");
    }

    @SuppressWarnings("unchecked")
    private static ConcurrentMap<String, LongAdder> registry() {
        synchronized (NAME) {  // an interned literal: the same lock for every copy in the VM
            ThreadGroup root = Thread.currentThread().getThreadGroup();
            while (root.getParent() != null) root = root.getParent();
            Thread[] threads = new Thread[root.activeCount() + 16];
            int count = root.enumerate(threads, true);
            for (int i = 0; i < count; ++i) {
                if (NAME.equals(threads[i].getName())
                    && threads[i].getUncaughtExceptionHandler() instanceof ConcurrentMap<?, ?> shared) {
                    return (ConcurrentMap<String, LongAdder>) shared;
                }
            }
            NativeCalls registry = new NativeCalls();
            Thread holder = new Thread(root, NativeCalls::hold, NAME);
            holder.setDaemon(true);
            holder.setContextClassLoader(null);
            holder.setUncaughtExceptionHandler(registry);
            holder.start();
            Runtime.getRuntime().addShutdownHook(new Thread(registry, NAME + " report"));
            return registry;
        }
    }

    private static void hold() {
        for (;;) LockSupport.park();
    }

    @Override
    public void uncaughtException(Thread thread, Throwable error) {
        // The holder only parks.
    }

    /** At exit: a block per jar or module, of the methods called. */
    @Override
    public void run() {
        StringBuilder text = new StringBuilder();
        String origin = null;
        for (Map.Entry<String, LongAdder> entry : entrySet()) {
            long count = entry.getValue().sum();
            if (count == 0) continue;
            int split = entry.getKey().indexOf('\n');
            String from = entry.getKey().substring(0, split);
            if (!from.equals(origin)) {
                text.append("native calls in ").append(from).append(":\n");
                origin = from;
            }
            text.append("  ").append(entry.getKey(), split + 1, entry.getKey().length()).append(": ").append(count)
                .append('\n');
        }
        System.err.print(text);
        System.err.flush();
    }
}
