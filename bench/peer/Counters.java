import java.lang.annotation.ElementType;
import java.lang.annotation.Retention;
import java.lang.annotation.RetentionPolicy;
import java.lang.annotation.Target;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.atomic.LongAdder;

/** A LongAdder per native, found by the index each native's advice carries. */
public final class Counters {
    /** Marks the advice's parameter that takes the native's index. */
    @Retention(RetentionPolicy.RUNTIME)
    @Target(ElementType.PARAMETER)
    public @interface Slot {}

    /**
     * The adders by index; replaced by a longer copy (the same adders) as
     * natives are added, before any code with the new index runs.
     */
    public static volatile LongAdder[] adders = new LongAdder[256];
    private static final Map<String, Integer> SLOTS = new ConcurrentHashMap<>();
    private static final List<String> NAMES = new ArrayList<>();

    private Counters() {}

    /** The index of NAME's adder, made on its first request. */
    static synchronized int slot(String name) {
        Integer known = SLOTS.get(name);
        if (known != null) {
            return known;
        }
        int slot = NAMES.size();
        LongAdder[] now = adders;
        if (slot == now.length) {
            LongAdder[] longer = new LongAdder[now.length * 2];
            System.arraycopy(now, 0, longer, 0, now.length);
            now = longer;
        }
        now[slot] = new LongAdder();
        adders = now;
        NAMES.add(name);
        SLOTS.put(name, slot);
        return slot;
    }

    /** The natives called so far, one line each: count and name, by name. */
    static synchronized String text() {
        Map<String, Long> counts = new TreeMap<>();
        LongAdder[] now = adders;
        for (int slot = 0; slot < NAMES.size(); ++slot) {
            long count = now[slot].sum();
            if (count != 0) {
                counts.put(NAMES.get(slot), count);
            }
        }
        StringBuilder text = new StringBuilder();
        for (Map.Entry<String, Long> entry : counts.entrySet()) {
            text.append(entry.getValue()).append(' ').append(entry.getKey()).append('\n');
        }
        return text.toString();
    }
}
