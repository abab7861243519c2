import java.io.FileOutputStream;

/**
 * FileOutputStream.writeBytes, the JDK's own native, called in a loop: one
 * byte at a time to /dev/null, on a number of threads; prints the median
 * calls per second of its measurement windows after a warm-up.
 *
 * Usage: java ImageWrites THREADS WINDOW-MS WINDOWS
 */
public class ImageWrites {
    private static volatile boolean stop;
    private static final long[] done = new long[64 * 8];

    public static void main(String[] args) throws Exception {
        int threads = Integer.parseInt(args[0]), millis = Integer.parseInt(args[1]), windows = Integer.parseInt(args[2]);
        FileOutputStream out = new FileOutputStream("/dev/null");
        Thread[] writers = new Thread[threads];
        for (int t = 0; t < threads; ++t) {
            final int slot = t * 8;  // a cache line apart
            writers[t] = new Thread(() -> {
                byte[] b = new byte[1];
                try {
                    while (!stop) {
                        out.write(b, 0, 1);
                        ++done[slot];
                    }
                } catch (java.io.IOException e) {
                    throw new RuntimeException(e);
                }
            });
            writers[t].start();
        }
        Thread.sleep(millis);  // warm-up
        double[] rates = new double[windows];
        for (int w = 0; w < windows; ++w) {
            long before = total(threads), start = System.nanoTime();
            Thread.sleep(millis);
            rates[w] = (total(threads) - before) * 1e9 / (System.nanoTime() - start);
        }
        stop = true;
        for (Thread writer : writers) writer.join();
        java.util.Arrays.sort(rates);
        System.out.println((long) rates[windows / 2]);
    }

    private static long total(int threads) {
        long sum = 0;
        for (int t = 0; t < threads; ++t) sum += done[t * 8];
        return sum;
    }
}
