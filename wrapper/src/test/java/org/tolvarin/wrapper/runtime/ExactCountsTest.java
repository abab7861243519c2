package org.tolvarin.wrapper.runtime;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.atomic.AtomicLongArray;

import org.junit.jupiter.api.Test;

/**
 * The counts stay exact when many threads count at once, more than there
 * are slots, so that ids collide: a slot's owner adds without an atomic,
 * every other thread of its slot in the shared one, and the rows add up to
 * every call, every nanosecond, the longest call and every bucket.
 */
class ExactCountsTest {
    private static final int THREADS = 3 * NativeCalls.STRIPES + 1, CALLS = 20_000;

    /** Runs `work` (given the thread's number) on every thread at once, all started before any counts. */
    private static void onAllThreads(Work work) throws Exception {
        CyclicBarrier start = new CyclicBarrier(THREADS);
        List<Thread> threads = new ArrayList<>();
        List<Throwable> failed = new ArrayList<>();
        for (int t = 0; t < THREADS; ++t) {
            int number = t;
            Thread thread = new Thread(() -> {
                try {
                    start.await();
                    work.run(number);
                } catch (Throwable e) {
                    synchronized (failed) {
                        failed.add(e);
                    }
                }
            });
            thread.start();
            threads.add(thread);
        }
        for (Thread thread : threads) thread.join();
        assertEquals(List.of(), failed);
    }

    private interface Work {
        void run(int thread) throws Exception;
    }

    /** The sum of a counter (at `offset` in each row) over every row. */
    private static long sum(AtomicLongArray counters, int offset) {
        long sum = 0;
        int row = NativeCalls.row(counters);
        for (int at = NativeCalls.PAD; at < counters.length(); at += row) sum += counters.get(at + offset);
        return sum;
    }

    @Test
    void callsAreCountedExactlyWhereThreadsShareSlots() throws Exception {
        AtomicLongArray counters = NativeCalls.counters("exact.jar", "a.Exact", "f", "one\n()V\ntwo\n(I)I\n");
        onAllThreads(thread -> {
            for (int i = 0; i < CALLS; ++i) {
                NativeCalls.count(counters, 0);
                if (i % 2 == 0) NativeCalls.count(counters, 1);
            }
        });
        assertEquals((long) THREADS * CALLS, sum(counters, 0));
        assertEquals((long) THREADS * CALLS / 2, sum(counters, 1));
    }

    @Test
    void timeIsAddedExactlyWhereThreadsShareSlots() throws Exception {
        int natives = 2;
        AtomicLongArray counters = NativeCalls.timedCounters("exact.jar", "a.Timed", "f", "one\n()V\ntwo\n()V\n");
        onAllThreads(thread -> {
            for (int i = 0; i < CALLS; ++i) {
                NativeCalls.count(counters, 1);
                // Each thread's calls take 1 to 1000 ns, its longest 1000 + its number.
                NativeCalls.add(counters, natives + 1, i == CALLS - 1 ? 1000 + thread : 1 + i % 1000);
            }
        });
        long perThread = 0;
        for (int i = 0; i < CALLS - 1; ++i) perThread += 1 + i % 1000;
        long nanos = THREADS * perThread, longest = 1000 + THREADS - 1;
        for (int t = 0; t < THREADS; ++t) nanos += 1000 + t;
        assertEquals((long) THREADS * CALLS, sum(counters, 1));
        assertEquals(nanos, sum(counters, natives + 1));
        long most = 0, bucketed = 0;
        int row = NativeCalls.row(counters);
        for (int at = NativeCalls.PAD; at < counters.length(); at += row) {
            most = Math.max(most, counters.get(at + 2 * natives + 1));
            for (int b = 0; b < NativeCalls.BUCKETS; ++b) bucketed += counters.get(at + 3 * natives + NativeCalls.BUCKETS + b);
        }
        assertEquals(longest, most);
        assertEquals((long) THREADS * CALLS, bucketed);
        assertEquals(0, sum(counters, 0), "the other method");
    }
}
