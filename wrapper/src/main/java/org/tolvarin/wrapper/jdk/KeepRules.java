package org.tolvarin.wrapper.jdk;

import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.HashMap;
import java.util.HashSet;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;

import org.tolvarin.wrapper.Refusal;
import org.tolvarin.wrapper.classfile.ClassInfo;
import org.tolvarin.wrapper.classfile.Member;
import org.tolvarin.wrapper.rewrite.WrapPlan;
import org.tolvarin.wrapper.step.ClassStep;

/**
 * The natives of a JDK that its image leaves as they are, and why: found
 * from the JDK itself where the VM decides, by rule elsewhere.
 * <ul>
 * <li>Those the VM binds by name before the system properties exist, seen in
 *     one run of the JDK (its log of natives bound, classes initialized and
 *     threads started, each line with its thread), with a property's text
 *     outside Latin-1, as a program's own text may be: HotSpot looks a renamed
 *     native of the boot loader up through {@code ClassLoader.findNative}
 *     before it strips the prefix, and that Java code needs the properties.
 *     They exist once {@code jdk.internal.util.StaticProperty}, which caches
 *     them, is initialized. A thread started before then (17's Reference
 *     Handler) binds its first native before or after, as it runs: that one
 *     is kept too.</li>
 * <li>The natives of the class loaders' own package, {@code jdk.internal.loader}:
 *     that lookup runs through them (a renamed one would look itself up).</li>
 * <li>Those the VM knows by name: {@code Throwable.fillInStackTrace} (it
 *     leaves its own frames out of a stack trace by that name: a wrapper's
 *     would show) and {@code Object.wait0} (a virtual thread that waits is
 *     unmounted only in that frame).</li>
 * <li>Signature-polymorphic methods (JVMS 2.9.3) and compiler intrinsics,
 *     as everywhere.</li>
 * </ul>
 */
final class KeepRules implements ClassStep.KeepRule {
    /** The class whose initialization says that the system properties exist. */
    static final String PROPERTIES_CACHED = "jdk/internal/util/StaticProperty";
    private static final String LINKED = "Dynamic-linking native method ";
    /** The natives the VM knows by name, and why each stays. */
    static final Map<String, String> KNOWN_TO_THE_VM;

    static {
        Map<String, String> known = new HashMap<>();
        known.put("java/lang/Throwable.fillInStackTrace", "the VM leaves its frames out of a stack trace by this name");
        known.put("java/lang/Object.wait0", "the VM unmounts a waiting virtual thread only in this frame");
        KNOWN_TO_THE_VM = Collections.unmodifiableMap(known);
    }

    private static final String LOADERS = "jdk/internal/loader/";
    /**
     * The access flag of a method of variable arity (JVMS 4.6: ACC_VARARGS),
     * which java.lang.reflect.Modifier keeps to itself: a signature-polymorphic
     * method is a native that has it.
     */
    private static final int ACC_VARARGS = 0x0080;

    /** Each class's natives bound before the properties, by internal name: their names. */
    private final Map<String, Set<String>> early;

    private KeepRules(Map<String, Set<String>> early) {
        this.early = early;
    }

    /**
     * The rules for a JDK: its start-up seen once, with `-version`.
     *
     * @param jdk the JDK's home
     * @return its rules
     * @throws Refusal when the JDK does not start or its log does not show what is needed
     */
    static KeepRules of(Path jdk) throws Refusal {
        String java = jdk.resolve("bin/java").toString();
        // A property outside Latin-1, as a program's argument, class path or folder may be: its text is then
        // made in UTF-16 before the properties exist, and on 17 StringUTF16 binds a native of its own for it.
        List<String> command = Arrays.asList(java, "-Xshare:off", "-Xlog:disable",
                                       "-Xlog:jni+resolve=debug,class+init=info,os+thread=info:stdout:tid",
                                       "-Dtolvarin.probe=\u0416\u0436", "-version");
        String log = JdkCommand.run(jdk, "bin/java -version", command);
        return fromLog(jdk, log);
    }

    /**
     * The rules from a log of the JDK's start-up, each line after its
     * thread's id in brackets: the natives linked before the properties are
     * cached, and the first that each thread started before then links.
     */
    static KeepRules fromLog(Path jdk, String log) throws Refusal {
        List<String[]> lines = new ArrayList<>();  // {thread id, text}
        for (String line : log.split("\n")) {
            int close = line.indexOf("] ");
            if (line.startsWith("[") && close > 0) lines.add(new String[] {line.substring(1, close), line.substring(close + 2)});
        }
        int cached = -1;
        for (int i = 0; i < lines.size() && cached < 0; ++i) {
            if (lines.get(i)[1].contains("Initializing '" + PROPERTIES_CACHED + "'")) cached = i;
        }
        if (cached < 0) {
            throw new Refusal(jdk + ": its start-up log does not show when its system properties exist (no "
                              + PROPERTIES_CACHED.replace('/', '.') + "): not a HotSpot VM this tool knows");
        }
        Set<String> earlyThreads = threadsStarted(lines, cached), linked = new HashSet<>();
        Map<String, Set<String>> early = new HashMap<>();
        for (int i = 0; i < lines.size(); ++i) {
            String tid = lines.get(i)[0], method = between(lines.get(i)[1], LINKED, " ");
            if (method == null || method.lastIndexOf('.') <= 0) continue;
            boolean first = linked.add(tid);
            if (i < cached || first && earlyThreads.contains(tid)) {
                int dot = method.lastIndexOf('.');
                early.computeIfAbsent(method.substring(0, dot).replace('.', '/'), c -> new HashSet<>())
                     .add(method.substring(dot + 1));
            }
        }
        return new KeepRules(early);
    }

    /**
     * The ids of the threads started before line `end`: a thread logs its id
     * as it starts, perhaps before its starter logs that it started it.
     */
    private static Set<String> threadsStarted(List<String[]> lines, int end) {
        Map<String, String> tidOf = new HashMap<>();  // pthread id -> thread id
        Set<String> started = new HashSet<>(), ids = new HashSet<>();
        for (int i = 0; i < lines.size(); ++i) {
            String text = lines.get(i)[1], pthread = between(text, "\" started (pthread id: ", ",");
            if (i < end && pthread != null) started.add(pthread);
            String alive = between(text, "Thread is alive (tid: ", ",");
            if (alive != null) tidOf.put(between(text, "pthread id: ", ")"), alive);
        }
        for (String pthread : started) ids.add(tidOf.get(pthread));
        return ids;
    }

    /** The text between `before` and the next `after` in `text`, or null. */
    private static String between(String text, String before, String after) {
        int start = text.indexOf(before);
        if (start < 0) return null;
        start += before.length();
        int end = text.indexOf(after, start);
        return end < 0 ? null : text.substring(start, end);
    }

    /**
     * The natives of a class left as they are, each name + descriptor with its reason.
     *
     * @param info the class
     * @return its natives kept, in its order
     */
    @Override
    public Map<String, String> kept(ClassInfo info) {
        Map<String, String> kept = new LinkedHashMap<>();
        Set<String> bound = early.getOrDefault(info.name(), Collections.emptySet());
        boolean polymorphic = info.name().equals("java/lang/invoke/MethodHandle")
                              || info.name().equals("java/lang/invoke/VarHandle");
        for (Member m : info.methods()) {
            if (!WrapPlan.wraps(m.access(), m.name(), m.descriptor(), Collections.emptySet())) continue;
            String method = m.name() + m.descriptor(), reason = null;
            if (info.intrinsics().contains(method)) {
                reason = "a compiler intrinsic";
            } else if (polymorphic && (m.access() & ACC_VARARGS) != 0) {
                reason = "signature-polymorphic";
            } else if (bound.contains(m.name())) {
                reason = "bound by the VM before the system properties exist";
            } else if (info.name().startsWith(LOADERS) && info.name().indexOf('/', LOADERS.length()) < 0) {
                reason = "the VM's lookup of a renamed native runs through it";
            } else {
                reason = KNOWN_TO_THE_VM.get(info.name() + "." + m.name());
            }
            if (reason != null) kept.put(method, reason);
        }
        return kept;
    }
}
