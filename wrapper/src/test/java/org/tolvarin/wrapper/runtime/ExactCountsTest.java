package org.tolvarin.wrapper.runtime;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.Phaser;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicLong;
import java.util.concurrent.atomic.AtomicLongArray;

import org.junit.jupiter.api.Test;

/**
 * The counts stay exact when many threads count at once, more than there
 * are slots, so that ids collide: a slot's owner adds without an atomic,
 * every other thread of its slot in the shared one, and the rows add up to
 * every call, every nanosecond, the longest call and every bucket; and when
 * threads end and others come, a slot whose owner ended passes to one of
 * them, never one whose owner lives.
 */
class ExactCountsTest {
    private static final int THREADS = 3 * NativeCalls.STRIPES + 1, CALLS = 20_000;

    /** Runs `work` (given the thread's number) on every thread at once, all started before any counts. */
    private static void onAllThreads(Work work) throws Exception {
        onThreads(THREADS, work);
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

    /**
     * Waves of short-lived threads (each wave ended and joined before the
     * next starts, two to a slot) count while long-lived owners count on,
     * timed: the calls and the time stay exact, the slots of ended owners
     * pass to the threads of the last wave, and no long-lived owner's slot
     * ever passes (were it taken, two threads would add to it without an
     * atomic, and calls would be lost).
     */
    @Test
    void slotsOfEndedOwnersPassOnAndCountsStayExact() throws Exception {
        int natives = 1, waves = 6, wave = 2 * NativeCalls.STRIPES, lasting = 3, calls = 5 * 1000;
        AtomicLongArray counters = NativeCalls.timedCounters("exact.jar", "a.Waves", "f", "one\n()V\n");
        Phaser rounds = new Phaser(1 + lasting);
        AtomicBoolean waveEnded = new AtomicBoolean();
        AtomicLong longLivedCalls = new AtomicLong();
        List<Throwable> failed = new ArrayList<>();
        List<Thread> longLived = new ArrayList<>();
        for (int t = 0; t < lasting; ++t) {
            Thread thread = threadOfStripe(t, () -> {
                try {
                    calls(counters, natives, 1000);  // the slot's owner, before any wave
                    long made = 1000;
                    for (int w = 0; w < waves; ++w) {
                        rounds.arriveAndAwaitAdvance();  // the wave starts
                        do {
                            calls(counters, natives, 1000);
                            made += 1000;
                        } while (!waveEnded.get());
                        rounds.arriveAndAwaitAdvance();  // the next one may start
                    }
                    longLivedCalls.addAndGet(made);
                } catch (Throwable e) {
                    synchronized (failed) {
                        failed.add(e);
                    }
                }
            });
            thread.start();
            longLived.add(thread);
        }
        List<Thread> last = null;
        for (int w = 0; w < waves; ++w) {
            rounds.arriveAndAwaitAdvance();
            last = onThreads(wave, number -> calls(counters, natives, calls));
            waveEnded.set(true);
            rounds.arriveAndAwaitAdvance();
            waveEnded.set(false);
        }
        for (Thread thread : longLived) thread.join();
        assertEquals(List.of(), failed);

        long all = longLivedCalls.get() + (long) waves * wave * calls;
        assertEquals(all, sum(counters, 0), "calls");
        assertEquals(all / 1000 * 500_500, sum(counters, natives), "nanoseconds");
        assertEquals(all, bucketed(counters, natives), "calls by length");
        assertEquals(1000, longest(counters, natives), "the longest call");
        List<Long> lastIds = new ArrayList<>();
        for (Thread thread : last) lastIds.add(thread.getId());
        for (Thread thread : longLived) {
            assertEquals(thread.getId(), NativeCalls.owner(counters, stripe(thread)), "a long-lived owner keeps its slot");
        }
        for (Thread thread : last) {
            if (stripe(thread) < lasting) continue;
            long owner = NativeCalls.owner(counters, stripe(thread));
            assertTrue(lastIds.contains(owner), "slot " + stripe(thread) + " still of thread " + owner + ", of an earlier wave");
        }
    }

    /**
     * A thread in a slot whose owner ended takes it over within the checks'
     * interval, and the ended owner leaves the table of owners; a thread in
     * a slot whose owner lives counts in the partner for good.
     */
    @Test
    void aLiveThreadTakesTheSlotOfAnEndedOneOnly() throws Exception {
        AtomicLongArray counters = NativeCalls.counters("exact.jar", "a.Passed", "f", "one\n()V\n");
        long[] ended = new long[1];
        Thread first = new Thread(() -> {
            ended[0] = Thread.currentThread().getId();
            NativeCalls.count(counters, 0);
        });
        first.start();
        first.join();
        int stripe = stripe(first);
        assertEquals(ended[0], NativeCalls.owner(counters, stripe));
        assertTrue(NativeCalls.owners().containsKey(ended[0]), "an owner is in the table while it counts");

        long[] seen = new long[3];
        Thread next = threadOfStripe(stripe, () -> {
            for (int i = 0; i < NativeCalls.CHECK + 1; ++i) NativeCalls.count(counters, 0);
            seen[0] = NativeCalls.owner(counters, stripe);
            // Now the owner: a thread of the same slot that comes while it lives never takes it.
            Thread other = threadOfStripe(stripe, () -> {
                for (int i = 0; i < 4 * (NativeCalls.CHECK + 1); ++i) NativeCalls.count(counters, 0);
                seen[2] = NativeCalls.owner(counters, stripe);
            });
            seen[1] = other.getId();
            other.start();
            try {
                other.join();
            } catch (InterruptedException e) {
                throw new IllegalStateException(e);
            }
        });
        next.start();
        next.join();
        assertEquals(next.getId(), seen[0], "the slot passed to the live thread");
        assertFalse(NativeCalls.owners().containsKey(ended[0]), "the ended owner left the table");
        assertEquals(next.getId(), seen[2], "the slot stayed with its live owner while thread " + seen[1] + " counted");
        assertEquals(1 + 5 * (NativeCalls.CHECK + 1), sum(counters, 0));
    }

    /** A thread (not started) whose id falls on that slot: threads are made until one does. */
    private static Thread threadOfStripe(int stripe, Runnable body) {
        while (true) {
            Thread thread = new Thread(body);
            if (stripe(thread) == stripe) return thread;
        }
    }

    /** One thread's timed calls of the method: 1 to 1000 ns each, in order, 500,500 ns each thousand. */
    private static void calls(AtomicLongArray counters, int natives, int calls) {
        for (int i = 0; i < calls; ++i) {
            NativeCalls.count(counters, 0);
            NativeCalls.add(counters, natives, nanos(i));
        }
    }

    private static long nanos(int call) {
        return 1 + call % 1000;
    }

    /** Runs `work` on `count` new threads at once and waits for them all to end: the threads. */
    private static List<Thread> onThreads(int count, Work work) throws Exception {
        CyclicBarrier start = new CyclicBarrier(count);
        List<Thread> threads = new ArrayList<>();
        List<Throwable> failed = new ArrayList<>();
        for (int t = 0; t < count; ++t) {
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
        return threads;
    }

    private static int stripe(Thread thread) {
        return (int) thread.getId() & NativeCalls.STRIPES - 1;
    }

    /** The calls of a timed method (at `offset` among the counters' nanoseconds) by length, over every row. */
    private static long bucketed(AtomicLongArray counters, int natives) {
        long bucketed = 0;
        int row = NativeCalls.row(counters);
        for (int at = NativeCalls.PAD; at < counters.length(); at += row) {
            for (int b = 0; b < NativeCalls.BUCKETS; ++b) bucketed += counters.get(at + 3 * natives + b);
        }
        return bucketed;
    }

    /** The longest call of a timed class's first method, over every row. */
    private static long longest(AtomicLongArray counters, int natives) {
        long most = 0;
        int row = NativeCalls.row(counters);
        for (int at = NativeCalls.PAD; at < counters.length(); at += row) most = Math.max(most, counters.get(at + 2 * natives));
        return most;
    }
}
