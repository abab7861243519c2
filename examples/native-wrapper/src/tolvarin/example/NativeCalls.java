package tolvarin.example;

import java.util.Map;
import java.util.TreeMap;

/**
 * The hook that NativeWrapper's wrappers call: counts the calls of each
 * wrapped native method and prints the counts to standard error when the VM
 * exits. Needs java.base only.
 */
public final class NativeCalls extends Thread {
    private static final Map<String, Long> COUNTS = new TreeMap<>();

    static {
        Runtime.getRuntime().addShutdownHook(new NativeCalls());
    }

    private NativeCalls() {
        super("native call counts");
    }

    /** Called by each wrapper, with the wrapped method as class.name(descriptor). */
    public static synchronized void called(String method) {
        COUNTS.merge(method, 1L, Long::sum);
    }

    @Override
    public void run() {
        StringBuilder text = new StringBuilder("native calls:\n");
        synchronized (NativeCalls.class) {
            COUNTS.forEach((method, count) -> text.append("  ").append(method).append(": ").append(count).append('\n'));
        }
        System.err.print(text);
        System.err.flush();
    }
}
