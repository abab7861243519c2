package org.tolvarin.wrapper.rewrite;

import java.lang.reflect.Modifier;
import java.util.List;
import java.util.Objects;
import java.util.Set;

import org.tolvarin.wrapper.classfile.ClassInfo;
import org.tolvarin.wrapper.classfile.Fingerprint;
import org.tolvarin.wrapper.classfile.Member;
import org.tolvarin.wrapper.classfile.SerialVersionUid;

/**
 * How a class is wrapped, the same on every route: the hook, the origin its
 * report block is named by (a jar's or folder's file name, or a module), the
 * fingerprint the report tells it apart from other class files of its name
 * by, the serialVersionUID to declare (or null
 * where the class declares one), the internal name of the Flight Recorder
 * event class (or null: without jfr), the names of the fields the tool adds
 * (the array of counters, the i-th wrapped native's at index i, and the flag
 * of whether to record), each unused by the class's own fields; and the
 * natives to leave as they are (name and descriptor: those marked as
 * compiler intrinsics).
 */
public final class WrapPlan {
    private final Hook hook;
    private final String origin;
    private final String fingerprint;
    private final Long serialVersionUid;
    private final String event;
    private final boolean timed;
    private final String counter;
    private final String recording;
    private final Set<String> keep;

    /**
     * A wrapPlan of these parts.
     *
     * @param hook the hook
     * @param origin what the report names the class's block by
     * @param fingerprint the fingerprint of its class file, in hex
     * @param serialVersionUid the serialVersionUID to declare, or null
     * @param event the event class's internal name, or null
     * @param timed whether the wrappers sum their natives' time
     * @param counter the counters' field
     * @param recording the recording flag's field
     * @param keep the natives left as they are, each name + descriptor
     */
    public WrapPlan(Hook hook, String origin, String fingerprint, Long serialVersionUid, String event, boolean timed,
                    String counter, String recording, Set<String> keep) {
        this.hook = hook;
        this.origin = origin;
        this.fingerprint = fingerprint;
        this.serialVersionUid = serialVersionUid;
        this.event = event;
        this.timed = timed;
        this.counter = counter;
        this.recording = recording;
        this.keep = keep;
    }

    /** @return the hook */
    public Hook hook() {
        return hook;
    }

    /** @return what the report names the class's block by */
    public String origin() {
        return origin;
    }

    /** @return the fingerprint of its class file, in hex */
    public String fingerprint() {
        return fingerprint;
    }

    /** @return the serialVersionUID to declare, or null */
    public Long serialVersionUid() {
        return serialVersionUid;
    }

    /** @return the event class's internal name, or null */
    public String event() {
        return event;
    }

    /** @return whether the wrappers sum their natives' time */
    public boolean timed() {
        return timed;
    }

    /** @return the counters' field */
    public String counter() {
        return counter;
    }

    /** @return the recording flag's field */
    public String recording() {
        return recording;
    }

    /** @return the natives left as they are, each name + descriptor */
    public Set<String> keep() {
        return keep;
    }

    /**
     * Whether a method (its access flags, name and descriptor) is a native
     * to wrap: not renamed yet, and not one of `keep`. Every rewriter and
     * every check asks this.
     *
     * @param access     the method's flags
     * @param name       its name
     * @param descriptor its descriptor
     * @param keep       the natives left as they are
     * @return whether it is wrapped
     */
    public static boolean wraps(int access, String name, String descriptor, Set<String> keep) {
        // Most classes keep none: no name + descriptor made for them.
        return (access & Protocol.ACC_NATIVE) != 0 && !name.startsWith(Protocol.PREFIX)
               && (keep.isEmpty() || !keep.contains(name + descriptor));
    }

    /**
     * The access flags of a renamed native: private and synthetic, the rest
     * (static, final, synchronized, ...) as they were. Only its own wrapper
     * calls it: no other class can, javac does not see it, and
     * {@code getMethods()} leaves it out. Overriding still works, on the
     * wrapper, which keeps the native's flags: each class's wrapper calls its
     * own renamed native.
     *
     * @param access the native's flags
     * @return the renamed native's
     */
    public static int renamedAccess(int access) {
        return access & ~(Modifier.PUBLIC | Modifier.PROTECTED) | Modifier.PRIVATE | Protocol.ACC_SYNTHETIC;
    }

    /**
     * Whether this plan renames a method.
     *
     * @param access     the method's flags
     * @param name       its name
     * @param descriptor its descriptor
     * @return whether it is wrapped
     */
    public boolean wraps(int access, String name, String descriptor) {
        return wraps(access, name, descriptor, keep);
    }

    /**
     * Whether a class has a native to wrap: not renamed yet, not an intrinsic.
     *
     * @param info the class
     * @return whether any of its methods is wrapped
     */
    public static boolean hasNativesToWrap(ClassInfo info) {
        for (Member m : info.methods()) {
            if (wraps(m.access(), m.name(), m.descriptor(), info.intrinsics())) return true;
        }
        return false;
    }

    /**
     * Whether a class has a native to wrap once more of its natives are kept.
     *
     * @param info the class
     * @param more the natives kept too, each name + descriptor
     * @return whether any of its methods is wrapped
     */
    public static boolean hasNativesToWrap(ClassInfo info, Set<String> more) {
        for (Member m : info.methods()) {
            if (wraps(m.access(), m.name(), m.descriptor(), info.intrinsics()) && !more.contains(m.name() + m.descriptor())) {
                return true;
            }
        }
        return false;
    }

    /**
     * How the class `info` (of the class file `bytes`) is wrapped to call
     * `target`, for `origin`: its original serialVersionUID where it declares
     * none and serialization uses one (not for records and enums, whose
     * serialVersionUID is 0, nor for a class that cannot be Serializable),
     * field names unused by its own, its intrinsics kept.
     *
     * @param info   the class
     * @param bytes  its class file
     * @param target what the wrappers call
     * @param origin what its report block is named by
     * @return the plan
     */
    public static WrapPlan of(ClassInfo info, byte[] bytes, Target target, String origin) {
        Long uid = info.declaresSerialVersionUid() || info.isRecordOrEnum() || !info.mayBeSerializable() ? null
                 : SerialVersionUid.of(info);
        List<String> fields = info.fieldNames();
        return new WrapPlan(target.hook(), origin, fingerprint(bytes), uid, target.event(), target.timed(),
                            unusedStem(Protocol.COUNTER_FIELD, fields), unusedStem(Protocol.RECORDING_FIELD, fields),
                            info.intrinsics());
    }

    /**
     * The kind of this plan's hook.
     *
     * @return the kind, which gives the types and descriptors
     */
    public HookKind hookKind() {
        return hook.kind();
    }

    /**
     * This plan, leaving more natives as they are.
     *
     * @param more the natives to keep too, each name + descriptor
     * @return the plan
     */
    public WrapPlan keeping(Set<String> more) {
        if (more.isEmpty()) return this;
        Set<String> all = new java.util.HashSet<>(keep);
        all.addAll(more);
        return new WrapPlan(hook, origin, fingerprint, serialVersionUid, event, timed, counter, recording, all);
    }

    /** A class file's fingerprint, as the report tells class files of one name apart: 16 hex digits. */
    static String fingerprint(byte[] bytes) {
        String hex = Long.toHexString(Fingerprint.of(bytes));
        return "0000000000000000".substring(hex.length()) + hex;
    }

    /**
     * A stem for names the tool adds to a class: {@code stem}, with as many
     * {@code $} appended as it takes for no name of {@code names} (the
     * class's own) to start with it, so that stem + anything is a new name.
     */
    static String unusedStem(String stem, List<String> names) {
        String unused = stem;
        for (;;) {
            String candidate = unused;
            boolean taken = false;
            for (String name : names) taken |= name.startsWith(candidate);
            if (!taken) return unused;
            unused += "$";
        }
    }

    /**
     * The wrapped natives' names and descriptors, as {@link Protocol#COUNTERS}
     * takes them: name, descriptor, name, ..., each field ended by
     * {@link Protocol#FIELD_END}, and in each that character and
     * {@link Protocol#ESCAPE} escaped, since a class file's names may hold
     * any character but a few.
     *
     * @param names       each native's name
     * @param descriptors each native's descriptor, in the same order
     * @return one text
     */
    static String methodList(List<String> names, List<String> descriptors) {
        StringBuilder methods = new StringBuilder();
        for (int i = 0; i < names.size(); ++i) {
            field(methods, names.get(i));
            field(methods, descriptors.get(i));
        }
        return methods.toString();
    }

    private static void field(StringBuilder list, String field) {
        // Most names hold neither: appended whole, not a character at a time (at load time, in the interpreter).
        if (field.indexOf(Protocol.ESCAPE) < 0 && field.indexOf(Protocol.FIELD_END) < 0) {
            list.append(field).append(Protocol.FIELD_END);
            return;
        }
        for (int i = 0; i < field.length(); ++i) {
            char c = field.charAt(i);
            if (c == Protocol.ESCAPE) {
                list.append(Protocol.ESCAPE).append(Protocol.ESCAPE);
            } else if (c == Protocol.FIELD_END) {
                list.append(Protocol.ESCAPE).append(Protocol.ESCAPED_FIELD_END);
            } else {
                list.append(c);
            }
        }
        list.append(Protocol.FIELD_END);
    }

    @Override
    public boolean equals(Object o) {
        if (!(o instanceof WrapPlan)) return false;
        WrapPlan other = (WrapPlan) o;
        return Objects.equals(hook, other.hook) && Objects.equals(origin, other.origin)
               && Objects.equals(fingerprint, other.fingerprint)
               && Objects.equals(serialVersionUid, other.serialVersionUid) && Objects.equals(event, other.event)
               && timed == other.timed && Objects.equals(counter, other.counter)
               && Objects.equals(recording, other.recording) && Objects.equals(keep, other.keep);
    }

    @Override
    public int hashCode() {
        return Objects.hash(hook, origin, fingerprint, serialVersionUid, event, timed, counter, recording, keep);
    }

    @Override
    public String toString() {
        return "WrapPlan[hook=" + hook + ", origin=" + origin + ", fingerprint=" + fingerprint
               + ", serialVersionUid=" + serialVersionUid + ", event=" + event + ", timed=" + timed
               + ", counter=" + counter + ", recording=" + recording + ", keep=" + keep + "]";
    }
}
