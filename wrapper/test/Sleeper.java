// A native that sleeps 50 ms, longer than the Flight Recorder event's
// default threshold (20 ms), called once, and a quick one called 10 times:
// under the default settings a recording of the wrapped class holds the slow
// call, and a quick call only where this machine made it last the threshold.
public final class Sleeper {
    static {
        System.loadLibrary("sleeper");
    }

    private Sleeper() {}

    static native void nap(int millis);

    static native int quick(int x);

    public static void main(String[] args) {
        int sum = 0;
        for (int i = 0; i < 10; ++i) sum += quick(i);
        nap(50);
        System.out.println("slept; quick sum " + sum);
    }
}
