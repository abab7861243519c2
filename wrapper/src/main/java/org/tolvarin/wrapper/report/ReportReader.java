package org.tolvarin.wrapper.report;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.CharBuffer;
import java.nio.charset.CoderResult;
import java.nio.charset.CharsetDecoder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

import org.tolvarin.wrapper.Refusal;
import org.tolvarin.wrapper.common.Messages;

/**
 * A report file read into a {@link Report}, strictly: UTF-8, JSON, format
 * {@value Report#FORMAT}, every field the schema requires of the kind it
 * says, each native once, its runs' calls one per run and adding up to its
 * calls. Anything else is refused in one line naming the file and why
 * ({@code r.json: natives[3]: no "calls"}), whatever the file is named: a
 * program wrapped at build time writes JSON into a file named .html too.
 */
final class ReportReader {
    private ReportReader() {}

    /** The report in `file`. */
    static Report read(Path file) throws Refusal {
        String shown = Messages.printable(file.toString());
        if (Files.isDirectory(file)) throw new Refusal(shown + ": is a folder, not a report");
        byte[] bytes;
        try {
            bytes = Files.readAllBytes(file);
        } catch (IOException e) {
            throw new Refusal(shown + ": " + Messages.message(e));
        }
        try {
            return parse(text(bytes));
        } catch (Fields.Refused e) {
            throw new Refusal(shown + ": " + e.getMessage());
        }
    }

    /** The report a JSON text holds. */
    static Report parse(String json) throws Fields.Refused {
        Object value;
        try {
            value = Json.parse(json.startsWith("\ufeff") ? json.substring(1) : json);
        } catch (Json.Malformed e) {
            throw new Fields.Refused("not JSON (" + e.getMessage() + ")");
        }
        if (!(value instanceof Map)) throw new Fields.Refused("not a report: JSON, but not an object");
        Fields report = new Fields("", value);
        format(report);
        report.only("format", "runs", "natives", "notes");
        List<Report.Run> runs = new ArrayList<>();
        List<Object> given = report.array("runs");
        if (given.isEmpty()) throw new Fields.Refused("runs: empty, where a report holds at least one run");
        for (int i = 0; i < given.size(); ++i) runs.add(run(new Fields("runs[" + i + "]", given.get(i))));
        List<Report.Native> natives = natives(report.array("natives"), runs.size());
        List<String> notes = new ArrayList<>();
        List<Object> lines = report.array("notes");
        for (int i = 0; i < lines.size(); ++i) {
            if (!(lines.get(i) instanceof String)) throw new Fields.Refused("notes[" + i + "]: not a string");
            notes.add((String) lines.get(i));
        }
        natives.sort(new Report.Order());
        return new Report(runs, natives, notes);
    }

    /** The text of a file that must be UTF-8, as RFC 8259 has JSON. */
    private static String text(byte[] bytes) throws Fields.Refused {
        CharsetDecoder decoder = StandardCharsets.UTF_8.newDecoder();
        ByteBuffer in = ByteBuffer.wrap(bytes);
        CharBuffer out = CharBuffer.allocate(bytes.length);
        CoderResult result = decoder.decode(in, out, true);
        if (result.isError()) throw new Fields.Refused("not UTF-8 (at byte offset " + in.position() + ")");
        decoder.flush(out);
        return out.flip().toString();
    }

    /** The format, which must be this tool's; one of another tool's is refused saying whose. */
    private static void format(Fields report) throws Fields.Refused {
        Object format = report.need("format");
        Long number = format instanceof Json.Number ? ((Json.Number) format).integer() : null;
        if (number == null) throw new Fields.Refused("format: not an integer");
        if (number < Report.FORMAT) {
            throw new Fields.Refused("format " + number + ", not " + Report.FORMAT + " (made by an older tool: wrap and"
                                     + " run the program again with this one)");
        }
        if (number > Report.FORMAT) {
            throw new Fields.Refused("format " + number + ", not " + Report.FORMAT + " (made by a newer tool: render it"
                                     + " with that one)");
        }
    }

    private static Report.Run run(Fields run) throws Fields.Refused {
        run.only("pid", "host", "main", "start", "end", "ended", "vm", "wrapped");
        Fields vm = run.object("vm");
        vm.only("release", "vendor", "processor");
        return new Report.Run(run.integerOrNull("pid"), run.stringOrNull("host"), run.stringOrNull("main"),
                              run.dateTime("start"), run.dateTime("end"), run.bool("ended"),
                              new Report.Vm(vm.string("release"), vm.string("vendor"), vm.string("processor")),
                              run.integer("wrapped", 0));
    }

    /** Each native, once. */
    private static List<Report.Native> natives(List<Object> given, int runs) throws Fields.Refused {
        List<Report.Native> natives = new ArrayList<>();
        Map<List<String>, Integer> seen = new HashMap<>();
        for (int i = 0; i < given.size(); ++i) {
            Report.Native one = nativeOf(new Fields("natives[" + i + "]", given.get(i)), runs);
            Integer before = seen.put(one.key(), i);
            if (before != null) {
                throw new Fields.Refused("natives[" + i + "]: the same native as natives[" + before + "] (origin, class,"
                                         + " name, descriptor and fingerprint)");
            }
            natives.add(one);
        }
        return natives;
    }

    private static Report.Native nativeOf(Fields one, int runs) throws Fields.Refused {
        one.only("origin", "class", "name", "descriptor", "signature", "fingerprint", "version", "calls", "runs", "time");
        long calls = one.integer("calls", 1);
        List<Object> counts = one.array("runs");
        if (counts.size() != runs) {
            throw new Fields.Refused(one.at("runs") + ": " + counts.size() + (counts.size() == 1 ? " count" : " counts")
                                     + ", not one for each of the " + runs + (runs == 1 ? " run" : " runs"));
        }
        long[] perRun = new long[runs];
        long sum = 0;
        for (int r = 0; r < runs; ++r) {
            perRun[r] = Fields.integer(one.at("runs") + "[" + r + "]", counts.get(r), 0);
            sum += perRun[r];
            if (sum < 0) throw new Fields.Refused(one.at("runs") + ": more calls than a long holds");
        }
        if (sum != calls) {
            throw new Fields.Refused(one.at("calls") + ": " + calls + ", not the sum of its runs' (" + sum + ")");
        }
        long version = one.integer("version", 1);
        if (version > Integer.MAX_VALUE) throw new Fields.Refused(one.at("version") + ": " + version + ", too large");
        return new Report.Native(one.string("origin"), one.string("class"), one.string("name"), one.string("descriptor"),
                                 one.string("signature"), one.string("fingerprint"), (int) version, calls, perRun,
                                 one.has("time") ? time(one.object("time")) : null);
    }

    private static Report.Time time(Fields time) throws Fields.Refused {
        time.only("nanos", "longest", "buckets");
        List<Object> given = time.array("buckets");
        if (given.size() != Report.Time.BUCKETS) {
            throw new Fields.Refused(time.at("buckets") + ": " + given.size() + " counts, not " + Report.Time.BUCKETS);
        }
        long[] buckets = new long[given.size()];
        for (int b = 0; b < buckets.length; ++b) buckets[b] = Fields.integer(time.at("buckets") + "[" + b + "]", given.get(b), 0);
        return new Report.Time(time.integer("nanos", 0), time.integer("longest", 0), buckets);
    }
}
