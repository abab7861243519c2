import java.util.ArrayList;
import java.util.List;

// Calls Ids.id from 8 threads, 250000 times each (or as told), all at once;
// the wrapped program's hook must then count exactly 8 times as many calls.
// Usage: ManyThreads [CALLS-PER-THREAD].
public final class ManyThreads {
    public static void main(String[] args) throws Exception {
        final int threads = 8, calls = args.length > 0 ? Integer.parseInt(args[0]) : 250_000;
        long[] sums = new long[threads];
        List<Thread> workers = new ArrayList<>();
        Object start = new Object();
        boolean[] go = {false};
        for (int t = 0; t < threads; ++t) {
            final int index = t;
            Thread worker = new Thread(() -> {
                synchronized (start) {
                    while (!go[0]) {
                        try {
                            start.wait();
                        } catch (InterruptedException e) {
                            return;
                        }
                    }
                }
                long sum = 0;
                for (int i = 0; i < calls; ++i) sum += Ids.id(i);
                sums[index] = sum;
            });
            worker.start();
            workers.add(worker);
        }
        synchronized (start) {
            go[0] = true;
            start.notifyAll();
        }
        for (Thread worker : workers) worker.join();
        long expected = (long) calls * (calls - 1) / 2;
        boolean right = true;
        for (long sum : sums) right &= sum == expected;
        System.out.println(threads + " threads made " + threads * calls + " calls: results " + (right ? "right" : "WRONG"));
    }
}
