import java.nio.file.Path;
import java.time.Duration;
import java.util.Map;
import java.util.TreeMap;

import jdk.jfr.consumer.RecordedEvent;
import jdk.jfr.consumer.RecordingFile;

// Reads a Flight Recorder file with the JDK's own consumer API and prints its
// tolvarin.NativeCall events, counted by class, method, descriptor and thread
// name, a line each, sorted, then how many had a stack trace whose top frame
// is the wrapper (the method itself); with "durations", also how many lasted
// longer than 0; with a number of milliseconds, how many lasted at least that.
// Usage: NativeCallEvents RECORDING [durations | MILLIS].
public final class NativeCallEvents {
    private NativeCallEvents() {}

    public static void main(String[] args) throws Exception {
        Map<String, Integer> counts = new TreeMap<>();
        String mode = args.length > 1 ? args[1] : "";
        boolean threshold = mode.matches("[0-9]+");
        Duration least = threshold ? Duration.ofMillis(Long.parseLong(mode)) : Duration.ZERO;
        int framed = 0, timed = 0, lasted = 0;
        for (RecordedEvent event : RecordingFile.readAllEvents(Path.of(args[0]))) {
            if (!event.getEventType().getName().equals("tolvarin.NativeCall")) continue;
            String key = event.getString("nativeClass") + "." + event.getString("methodName")
                         + event.getString("descriptor") + " on " + event.getThread().getJavaName();
            counts.merge(key, 1, Integer::sum);
            var frames = event.getStackTrace() == null ? null : event.getStackTrace().getFrames();
            if (frames != null && !frames.isEmpty()
                && frames.get(0).getMethod().getName().equals(event.getString("methodName"))
                && frames.get(0).getMethod().getType().getName().equals(event.getString("nativeClass"))) {
                ++framed;
            }
            if (!event.getDuration().isNegative() && !event.getDuration().isZero()) ++timed;
            if (event.getDuration().compareTo(least) >= 0) ++lasted;
        }
        int total = 0;
        for (Map.Entry<String, Integer> entry : counts.entrySet()) {
            System.out.println(entry.getKey() + ": " + entry.getValue());
            total += entry.getValue();
        }
        System.out.println(total + " events, " + framed + " with the wrapper on top of the stack");
        if (mode.equals("durations")) System.out.println(timed + " lasted longer than 0");
        if (threshold) System.out.println(lasted + " lasted at least " + mode + " ms");
    }
}
