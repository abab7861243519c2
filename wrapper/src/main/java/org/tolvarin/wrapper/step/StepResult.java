package org.tolvarin.wrapper.step;

import java.util.Collections;
import java.util.List;
import java.util.Map;
import java.util.Objects;

import org.tolvarin.wrapper.classfile.ClassInfo;
import org.tolvarin.wrapper.rewrite.Rewritten;

/**
 * What the step made of a class: its bytes (rewritten, or as they were), the
 * outcome and its reason, what the tool read of the class, the natives it
 * wrapped and those it kept, and the exclude patterns that name it.
 */
public final class StepResult {
    private final Outcome outcome;
    private final byte[] bytes;
    private final ClassInfo info;
    private final int wrapped;
    private final String reason;
    private final Map<String, String> kept;
    private final List<String> excludedBy;

    /**
     * A stepResult of these parts.
     *
     * @param outcome what became of the class
     * @param bytes the class file to use: rewritten where the outcome is WRAPPED, else as it was
     * @param info what the tool read of it, or null where it is malformed
     * @param wrapped how many natives were wrapped
     * @param reason why it is malformed or refused (without the file), or the note on a class bound by name, else null
     * @param kept the natives kept by the route's rule, name + descriptor to the reason
     * @param excludedBy the exclude patterns that name it, in order
     */
    public StepResult(Outcome outcome, byte[] bytes, ClassInfo info, int wrapped, String reason,
                      Map<String, String> kept, List<String> excludedBy) {
        this.outcome = outcome;
        this.bytes = bytes;
        this.info = info;
        this.wrapped = wrapped;
        this.reason = reason;
        this.kept = kept;
        this.excludedBy = excludedBy;
    }

    /** @return what became of the class */
    public Outcome outcome() {
        return outcome;
    }

    /** @return the class file to use: rewritten where the outcome is WRAPPED, else as it was */
    public byte[] bytes() {
        return bytes;
    }

    /** @return what the tool read of it, or null where it is malformed */
    public ClassInfo info() {
        return info;
    }

    /** @return how many natives were wrapped */
    public int wrapped() {
        return wrapped;
    }

    /** @return why it is malformed or refused (without the file), or the note on a class bound by name, else null */
    public String reason() {
        return reason;
    }

    /** @return the natives kept by the route's rule, name + descriptor to the reason */
    public Map<String, String> kept() {
        return kept;
    }

    /** @return the exclude patterns that name it, in order */
    public List<String> excludedBy() {
        return excludedBy;
    }

    /** What became of a class. */
    public enum Outcome {
        /** Rewritten, with at least one native wrapped. */
        WRAPPED,
        /** Would be rewritten: {@link ClassStep#examine} says so where {@link ClassStep#wrap} would rewrite. */
        TO_WRAP,
        /** Not a well-formed class file. */
        MALFORMED,
        /** The tool's own runtime, from an earlier output. */
        RUNTIME,
        /** No native to wrap (none, all renamed, or all kept). */
        NOTHING_TO_WRAP,
        /** Named by an exclude pattern. */
        EXCLUDED,
        /** Its natives are bound by a library by their names, which a rename breaks ({@link BoundByName}). */
        BOUND_BY_NAME,
        /** It has natives to wrap but cannot be rewritten. */
        REFUSED
    }

    static StepResult malformed(byte[] bytes, String reason) {
        return new StepResult(Outcome.MALFORMED, bytes, null, 0, reason, Collections.emptyMap(), Collections.emptyList());
    }

    static StepResult unchanged(Outcome outcome, byte[] bytes, ClassInfo info, List<String> excludedBy) {
        return new StepResult(outcome, bytes, info, 0, null, Collections.emptyMap(), excludedBy);
    }

    static StepResult boundByName(byte[] bytes, ClassInfo info, BoundByName rule) {
        return new StepResult(Outcome.BOUND_BY_NAME, bytes, info, 0, rule.note(), Collections.<String, String>emptyMap(),
                              Collections.<String>emptyList());
    }

    static StepResult refused(byte[] bytes, ClassInfo info, String reason) {
        return new StepResult(Outcome.REFUSED, bytes, info, 0, reason, Collections.emptyMap(), Collections.emptyList());
    }

    static StepResult kept(byte[] bytes, ClassInfo info, Map<String, String> kept) {
        return new StepResult(Outcome.NOTHING_TO_WRAP, bytes, info, 0, null, kept, Collections.emptyList());
    }

    static StepResult rewritten(Rewritten rewritten, ClassInfo info, Map<String, String> kept) {
        Outcome outcome = rewritten.wrapped() > 0 ? Outcome.WRAPPED : Outcome.NOTHING_TO_WRAP;
        return new StepResult(outcome, rewritten.bytes(), info, rewritten.wrapped(), null, kept, Collections.emptyList());
    }

    @Override
    public boolean equals(Object o) {
        if (!(o instanceof StepResult)) return false;
        StepResult other = (StepResult) o;
        return Objects.equals(outcome, other.outcome) && Objects.equals(bytes, other.bytes)
               && Objects.equals(info, other.info) && wrapped == other.wrapped && Objects.equals(reason, other.reason)
               && Objects.equals(kept, other.kept) && Objects.equals(excludedBy, other.excludedBy);
    }

    @Override
    public int hashCode() {
        return Objects.hash(outcome, bytes, info, wrapped, reason, kept, excludedBy);
    }

    @Override
    public String toString() {
        return "StepResult[outcome=" + outcome + ", bytes=" + bytes + ", info=" + info + ", wrapped=" + wrapped
               + ", reason=" + reason + ", kept=" + kept + ", excludedBy=" + excludedBy + "]";
    }
}
