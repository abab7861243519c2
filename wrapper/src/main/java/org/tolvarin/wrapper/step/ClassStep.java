package org.tolvarin.wrapper.step;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Map;

import org.tolvarin.wrapper.ClassPattern;
import org.tolvarin.wrapper.classfile.ClassInfo;
import org.tolvarin.wrapper.classfile.Malformed;
import org.tolvarin.wrapper.rewrite.Protocol;
import org.tolvarin.wrapper.rewrite.Rewriters;
import org.tolvarin.wrapper.rewrite.Rewritten;
import org.tolvarin.wrapper.rewrite.Target;
import org.tolvarin.wrapper.rewrite.Unwrappable;
import org.tolvarin.wrapper.rewrite.WrapPlan;

/**
 * One class through the tool, the same on every route (a jar or folder, the
 * Java agent, a JDK image): read it, leave it alone where it is the tool's
 * own runtime, has no native to wrap, is excluded or has its natives bound
 * by a library by their names ({@link BoundByName}), keep the natives the
 * route's rule keeps, plan it and rewrite it. What comes out is a {@link StepResult}; the caller
 * only decides what to do with it (write it, refuse the run, note it).
 */
public final class ClassStep {
    /** Which natives a route leaves as they are, and why: name + descriptor to the reason. */
    @FunctionalInterface
    public interface KeepRule {
        /**
         * The rule of a route that keeps nothing beyond the intrinsics every
         * plan keeps. A class, not a lambda: the agent's first lambda would
         * spin classes at load time, before the program's first wrap.
         */
        KeepRule NONE = new KeepRule() {
            @Override
            public Map<String, String> kept(ClassInfo info) {
                return Collections.emptyMap();
            }
        };

        /**
         * The natives of a class left as they are.
         *
         * @param info the class
         * @return each native's name + descriptor, with the reason
         */
        Map<String, String> kept(ClassInfo info);
    }

    private final List<String> excludes;
    private final KeepRule keep;

    /**
     * A step that leaves the classes `excludes` names, and the natives `keep` keeps, as they are.
     *
     * @param excludes well-formed class patterns
     * @param keep     the natives kept beyond the intrinsics
     */
    public ClassStep(List<String> excludes, KeepRule keep) {
        this.excludes = excludes;
        this.keep = keep;
    }

    /**
     * What the step would do with a class, without rewriting it: every
     * outcome but {@link StepResult.Outcome#WRAPPED}, which is
     * {@link StepResult.Outcome#TO_WRAP} here.
     *
     * @param bytes the class file
     * @return the outcome, with what the tool read of the class
     */
    public StepResult examine(byte[] bytes) {
        ClassInfo info;
        try {
            info = ClassInfo.read(bytes);
        } catch (Malformed e) {
            return StepResult.malformed(bytes, e.getMessage());
        }
        if (isRuntime(info)) return StepResult.unchanged(StepResult.Outcome.RUNTIME, bytes, info, Collections.emptyList());
        List<String> excludedBy = excludedBy(info);
        if (!WrapPlan.hasNativesToWrap(info)) {
            return StepResult.unchanged(StepResult.Outcome.NOTHING_TO_WRAP, bytes, info, excludedBy);
        }
        if (!excludedBy.isEmpty()) return StepResult.unchanged(StepResult.Outcome.EXCLUDED, bytes, info, excludedBy);
        // After the excludes: a class the user excluded is left alone without the note this outcome gets.
        BoundByName binding = BoundByName.of(info);
        if (binding != null) return StepResult.boundByName(bytes, info, binding);
        return StepResult.unchanged(StepResult.Outcome.TO_WRAP, bytes, info, Collections.emptyList());
    }

    /**
     * A class through the step: rewritten, with wrappers that call `target`,
     * for the report block `origin`; or left as it is, with the reason.
     *
     * @param bytes  the class file
     * @param origin what the report names the class's block by
     * @param target what the wrappers call
     * @return the outcome
     */
    public StepResult wrap(byte[] bytes, String origin, Target target) {
        StepResult examined = examine(bytes);
        if (examined.outcome() != StepResult.Outcome.TO_WRAP) return examined;
        ClassInfo info = examined.info();
        Map<String, String> kept = keep.kept(info);
        // All of them kept: no plan, whose serialVersionUID would be computed for nothing.
        if (!kept.isEmpty() && !WrapPlan.hasNativesToWrap(info, kept.keySet())) {
            return StepResult.kept(bytes, info, kept);
        }
        WrapPlan plan = WrapPlan.of(info, bytes, target, origin).keeping(kept.keySet());
        try {
            Rewritten rewritten = Rewriters.rewrite(bytes, info, plan);
            return StepResult.rewritten(rewritten, info, kept);
        } catch (Unwrappable e) {
            return StepResult.refused(bytes, info, e.getMessage());
        }
    }

    /** The exclude patterns that name a class, in order. */
    private List<String> excludedBy(ClassInfo info) {
        List<String> by = Collections.emptyList();
        for (String pattern : excludes) {
            if (!ClassPattern.covers(pattern, info.name())) continue;
            if (by.isEmpty()) by = new ArrayList<>();
            by.add(pattern);
        }
        return by;
    }

    /** Whether a class is the tool's own runtime in an earlier output: never wrapped, replaced where it goes. */
    private static boolean isRuntime(ClassInfo info) {
        String simple = info.name().substring(info.name().lastIndexOf('/') + 1);
        if (!simple.startsWith(Protocol.PREFIX)) return false;
        String runtime = simple.substring(Protocol.PREFIX.length());
        return Protocol.RUNTIME.contains(runtime) || Protocol.RUNTIME_JFR.contains(runtime);
    }
}
