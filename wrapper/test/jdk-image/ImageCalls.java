import java.io.File;
import java.io.FileInputStream;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.PrintStream;

/**
 * The JDK's own natives, called a number of times each: writes to a file
 * from this thread and from 4 more, reads it back, sleeps, asks whether it
 * exists; then an exception's stack trace from a native and a stack walk.
 * A third argument names a log that System.err is then set to, as some
 * programs do with theirs: it gets one line. A second argument "halt" ends
 * the program with Runtime.halt(3), "hook-halts" with a shutdown hook that
 * does, after System.exit(0); "-" as it ends by itself.
 */
public class ImageCalls {
    public static void main(String[] args) throws Exception {
        int n = Integer.parseInt(args[0]);
        String end = args.length > 1 ? args[1] : "-";
        if (end.equals("hook-halts")) Runtime.getRuntime().addShutdownHook(new Thread(() -> Runtime.getRuntime().halt(3)));
        if (args.length > 2) {
            System.setErr(new PrintStream(new FileOutputStream(args[2]), true, "UTF-8"));
            System.err.println("the program's own line");
        }
        File file = File.createTempFile("image-calls", ".bin");
        try (FileOutputStream out = new FileOutputStream(file)) {
            Thread[] writers = new Thread[4];
            for (int t = 0; t < writers.length; ++t) {
                writers[t] = new Thread(() -> write(out, n));
                writers[t].start();
            }
            write(out, n);
            for (Thread writer : writers) writer.join();
        }
        byte[] buffer = new byte[5];
        try (FileInputStream in = new FileInputStream(file)) {
            for (int i = 0; i < n; ++i) in.read(buffer);
        }
        for (int i = 0; i < n; ++i) Thread.sleep(0, 1);
        boolean exists = true;
        for (int i = 0; i < n; ++i) exists &= file.exists();
        System.out.println("exists " + exists + ", deleted " + file.delete());
        try {
            new FileInputStream(file).close();
        } catch (IOException e) {
            for (StackTraceElement frame : e.getStackTrace()) System.out.println("at " + frame);
        }
        StackWalker.getInstance().forEach(frame -> System.out.println("walk " + frame));
        if (end.equals("halt")) Runtime.getRuntime().halt(3);
        if (end.equals("hook-halts")) System.exit(0);
    }

    private static void write(FileOutputStream out, int n) {
        try {
            for (int i = 0; i < n; ++i) out.write(new byte[5]);
        } catch (IOException e) {
            throw new RuntimeException(e);
        }
    }
}
