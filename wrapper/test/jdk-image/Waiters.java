import java.util.concurrent.CountDownLatch;

/** 1,000 virtual threads that each wait on one monitor until all are told to go on. */
public class Waiters {
    public static void main(String[] args) throws Exception {
        Object lock = new Object();
        CountDownLatch waiting = new CountDownLatch(1000);
        Thread[] threads = new Thread[1000];
        for (int i = 0; i < threads.length; ++i) {
            threads[i] = Thread.ofVirtual().start(() -> {
                synchronized (lock) {
                    waiting.countDown();
                    try {
                        lock.wait();
                    } catch (InterruptedException e) {
                        Thread.currentThread().interrupt();
                    }
                }
            });
        }
        waiting.await();
        synchronized (lock) {
            lock.notifyAll();
        }
        for (Thread thread : threads) thread.join();
        System.out.println("joined " + threads.length);
    }
}
