package org.tolvarin.wrapper.rewrite;

import org.tolvarin.wrapper.classfile.ClassFileVersion;
import org.tolvarin.wrapper.classfile.ClassInfo;
import org.tolvarin.wrapper.common.JavaRelease;
import org.tolvarin.wrapper.common.Messages;

/**
 * Rewrites a class by its plan, with the tool's own class-file writer
 * ({@link WrappingWriter}) for every class file version up to the newest
 * the tool knows or the JDK it runs on reads, on any JDK the tool runs on.
 * Each native {@code m} becomes the
 * native {@code zorvek_lumtrax_m}, private and synthetic (out of the class's
 * API: {@link WrapPlan#renamedAccess}); the class gets one
 * {@code private static final} field of counters, which its static
 * initializer takes from the hook in one call, and a non-native
 * {@code m} with the native's descriptor and flags that has the hook count
 * the call (by the native's index) and calls the renamed native; an
 * UnsatisfiedLinkError from it goes through the hook, which takes the call
 * back, finds which native it was, and says when the agent is not loaded.
 * With time the wrapper adds the native's time on every other way out of it:
 * a return, or an exception, which it throws again. A class that declares no
 * serialVersionUID gets the original's. With jfr the wrapper also records a
 * Flight Recorder event around the native call, where the VM has JFR (a
 * static final boolean that the hook sets once), and makes the same calls
 * as without it elsewhere. The types and descriptors come from the plan's
 * {@link HookKind}.
 */
public final class Rewriters {
    /**
     * The newest class file version the tool knows, Java 25's: one newer is
     * rewritten only by a tool on a JDK that reads it, since each release
     * may bring what an older verifier has not seen.
     */
    static final int NEWEST_KNOWN = ClassFileVersion.major(25);

    private static final Rewriter WRITER = new WrappingWriter();

    private Rewriters() {}

    /** The newest class file version rewritten here: the tool's newest known, or the running JDK's. */
    static int newestMajor() {
        return Math.max(NEWEST_KNOWN, ClassFileVersion.major(JavaRelease.current()));
    }

    /** The rewriter of class files of this major version here, or null. */
    static Rewriter of(int major) {
        return major <= newestMajor() ? WRITER : null;
    }

    /**
     * The class rewritten by its plan. Refuses a version the tool does not
     * read here (newer than it knows and this JDK reads), a native
     * the VM would refuse the class for, a native whose prefixed name the
     * class already declares, and a class the rewriter cannot rewrite.
     *
     * @param bytes the class file
     * @param info  what the tool read of it
     * @param plan  how it is wrapped
     * @return the rewritten class file and how many natives it wrapped
     * @throws Unwrappable when it cannot be rewritten, with the reason
     */
    public static Rewritten rewrite(byte[] bytes, ClassInfo info, WrapPlan plan) throws Unwrappable {
        Rewriter rewriter = of(info.major());
        if (rewriter == null) throw newer(bytes, info);
        String problem = Checks.problem(info, plan);
        if (problem != null) throw new Unwrappable(problem);
        try {
            return rewriter.rewrite(bytes, info, plan);
        } catch (RuntimeException e) {
            String why = e.getMessage() == null ? e.toString() : e.getMessage();
            throw new Unwrappable("cannot be rewritten: " + Messages.printable(Messages.firstLine(why)));
        }
    }

    private static Unwrappable newer(byte[] bytes, ClassInfo info) {
        int release = ClassFileVersion.release(info.major());
        return new Unwrappable("class file version " + info.major() + "." + ClassFileVersion.minorOf(bytes) + " (Java "
                               + release + ") is newer than the tool reads on Java " + JavaRelease.current() + " (at most Java "
                               + ClassFileVersion.release(newestMajor()) + "); run it with JDK " + release + " or later");
    }
}
