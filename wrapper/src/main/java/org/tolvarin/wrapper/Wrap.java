package org.tolvarin.wrapper;

import java.util.List;
import java.util.Set;

/**
 * What a class is wrapped with: the hook's internal name, the name of the jar
 * (or folder, or module) it was wrapped in, for the report, the
 * serialVersionUID to declare (or null where the class declares one), the
 * internal name of the Flight Recorder event class (or null: without --jfr),
 * the names of the fields the tool adds: the array of counters (the i-th
 * wrapped native's at index i) and the flag of whether to record, each unused
 * by the class's own fields; and the natives to leave as they are (name and
 * descriptor: those marked as compiler intrinsics).
 */
record Wrap(String hook, String jar, Long serialVersionUid, String event, String counter, String recording,
            Set<String> keep) {
    /**
     * Whether a method (its access flags, name and descriptor) is a native
     * to wrap: not renamed yet, and not one of `keep`. Every rewriter and
     * every check asks this.
     */
    static boolean wraps(int access, String name, String descriptor, Set<String> keep) {
        return (access & 0x0100) != 0 && !name.startsWith(NativeWrapper.PREFIX) && !keep.contains(name + descriptor);
    }

    /** Whether this wrap renames the method. */
    boolean wraps(int access, String name, String descriptor) {
        return wraps(access, name, descriptor, keep);
    }

    /**
     * How the class `info` is wrapped with the hook `hook`, in `jar`, with
     * the event class `event` (or null): its original serialVersionUID where
     * it declares none, field names unused by its own, its intrinsics kept.
     */
    static Wrap of(ClassFiles.Info info, String hook, String jar, String event) {
        Long uid = info.declaresSerialVersionUid() ? null : ClassFiles.defaultSerialVersionUid(info);
        List<String> fields = info.fieldNames();
        return new Wrap(hook, jar, uid, event, ClassFiles.unusedStem(NativeWrapper.COUNTER, fields),
                        ClassFiles.unusedStem(NativeWrapper.RECORDING, fields), info.intrinsics);
    }
}
