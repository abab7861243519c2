/**
 * Two natives whose time a report with time must give whole, each spending
 * a fixed time (it spins, so that no machine makes it shorter): thrown()
 * then throws, 10 times; down(depth) then calls back into Java, which calls
 * it again, 5 deep. Each native measures each of its calls itself, from its
 * entry to its return, on the clock System.nanoTime reads, and adds it to its
 * field here; the program prints those sums, which the report's time of each
 * native must be at least (a call's time includes the calls made within it).
 */
public final class TimedCalls {
    static {
        System.loadLibrary("timed_calls");
    }

    /** The nanoseconds the natives measured of their own calls: set by them. */
    static long thrownNanos, downNanos;

    private TimedCalls() {}

    static native void thrown(int micros);

    static native void down(int depth, int micros);

    /** Called back by down, for the next level. */
    static void again(int depth, int micros) {
        down(depth, micros);
    }

    public static void main(String[] args) {
        int threw = 0;
        for (int i = 0; i < 10; ++i) {
            try {
                thrown(2000);
            } catch (IllegalStateException e) {
                ++threw;
            }
        }
        down(5, 2000);
        System.out.println("thrown: " + threw + " calls threw, " + thrownNanos + " ns measured");
        System.out.println("down: 5 deep, " + downNanos + " ns measured");
    }
}
