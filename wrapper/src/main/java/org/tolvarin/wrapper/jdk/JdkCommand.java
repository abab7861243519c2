package org.tolvarin.wrapper.jdk;

import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.List;

import org.tolvarin.wrapper.Refusal;
import org.tolvarin.wrapper.common.Leftovers;
import org.tolvarin.wrapper.common.Messages;
import org.tolvarin.wrapper.common.Streams;

/** A program of the JDK the image is made from (its java, its jlink), run to its end. */
final class JdkCommand {
    private JdkCommand() {}

    /**
     * Runs `command` (its first word a program of `jdk`) with its two streams
     * as one, and returns what it wrote; refused, naming the JDK, when it
     * cannot start or fails: then with the first line it wrote.
     *
     * @param jdk     the JDK's home
     * @param what    what it does, for a refusal ("jlink")
     * @param command the program and its arguments
     * @return its output
     * @throws Refusal when it does not run or exits with another status than 0
     */
    static String run(Path jdk, String what, List<String> command) throws Refusal {
        try {
            Process run;
            synchronized (Leftovers.lock()) {  // started and known at once: an interrupt in between would leave it
                run = new ProcessBuilder(command).redirectErrorStream(true).start();
                Leftovers.add(run);
            }
            String out;
            int status;
            try (InputStream in = run.getInputStream()) {
                out = new String(Streams.readAll(in), StandardCharsets.UTF_8);
                status = run.waitFor();
            } finally {
                Leftovers.remove(run);
            }
            if (status != 0) {
                throw new Refusal(jdk + ": " + what + " failed: " + Messages.printable(Messages.firstLine(out.trim())));
            }
            return out;
        } catch (IOException e) {
            throw new Refusal(jdk + ": " + jdk.relativize(Paths.get(command.get(0))) + ": " + Messages.message(e));
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new Refusal(jdk + ": interrupted");
        }
    }
}
