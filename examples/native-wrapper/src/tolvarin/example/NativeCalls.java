package tolvarin.example;

import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.concurrent.atomic.LongAdder;

/**
 * The hook of NativeWrapper's wrappers: hands each wrapped native method a
 * counter of its own and prints the counts of the methods called to standard
 * error when the VM exits. A wrapper only increments its counter, which
 * scales with threads; the lock here is taken once per wrapped method, when
 * its class is initialized, and at exit. Needs java.base only.
 */
public final class NativeCalls extends Thread {
    // By method, as class.name(descriptor); more than one counter when the
    // class is loaded by more than one class loader.
    private static final Map<String, List<LongAdder>> COUNTERS = new TreeMap<>();

    static {
        Runtime.getRuntime().addShutdownHook(new NativeCalls());
    }

    private NativeCalls() {
        super("native call counts");
    }

    /** Called by the static initializer of a rewritten class, once per wrapped method. */
    public static synchronized LongAdder counter(String method) {
        LongAdder counter = new LongAdder();
        COUNTERS.computeIfAbsent(method, name -> new ArrayList<>()).add(counter);
        return counter;
    }

    @Override
    public void run() {
        StringBuilder text = new StringBuilder("native calls:\n");
        synchronized (NativeCalls.class) {
            COUNTERS.forEach((method, counters) -> {
                long count = counters.stream().mapToLong(LongAdder::sum).sum();
                if (count > 0) text.append("  ").append(method).append(": ").append(count).append('\n');
            });
        }
        System.err.print(text);
        System.err.flush();
    }
}
