import java.util.Arrays;

/**
 * Calls Ids.id in a loop on THREADS threads for MILLIS milliseconds at a
 * time, and prints the median calls per second of MEASUREMENTS such windows
 * after two windows of warm-up. Usage: CallRate THREADS MILLIS MEASUREMENTS.
 */
public final class CallRate {
    private static volatile boolean stop;
    private static volatile long sink;

    private CallRate() {}

    private static double window(int threads, long millis) throws InterruptedException {
        long[] counts = new long[threads];
        Thread[] workers = new Thread[threads];
        stop = false;
        for (int t = 0; t < threads; ++t) {
            final int index = t;
            workers[t] = new Thread(() -> {
                long n = 0;
                int acc = 0;
                while (!stop) {
                    for (int i = 0; i < 1024; ++i) acc += Ids.id(i);
                    n += 1024;
                }
                counts[index] = n;
                sink += acc;
            });
        }
        long begin = System.nanoTime();
        for (Thread worker : workers) worker.start();
        Thread.sleep(millis);  // the measured window
        stop = true;
        for (Thread worker : workers) worker.join();
        double seconds = (System.nanoTime() - begin) / 1e9;
        return Arrays.stream(counts).sum() / seconds;
    }

    public static void main(String[] args) throws InterruptedException {
        int threads = Integer.parseInt(args[0]);
        long millis = Long.parseLong(args[1]);
        int measurements = Integer.parseInt(args[2]);
        window(threads, millis);
        window(threads, millis);
        double[] rates = new double[measurements];
        for (int i = 0; i < measurements; ++i) rates[i] = window(threads, millis);
        Arrays.sort(rates);
        double median = measurements % 2 == 1 ? rates[measurements / 2]
                                              : (rates[measurements / 2 - 1] + rates[measurements / 2]) / 2;
        System.out.printf("%.0f%n", median);
    }
}
