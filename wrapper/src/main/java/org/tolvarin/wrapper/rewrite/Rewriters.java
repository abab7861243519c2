package org.tolvarin.wrapper.rewrite;

import org.tolvarin.wrapper.classfile.ClassFileVersion;
import org.tolvarin.wrapper.classfile.ClassInfo;
import org.tolvarin.wrapper.common.JavaRelease;
import org.tolvarin.wrapper.common.Messages;

/**
 * Rewrites a class by its plan, with ASM ({@link AsmRewriter}) for every
 * class file version ASM reads, on any JDK the tool runs on, and with the
 * JDK's own class-file API ({@code ClassFileRewriter}) only for newer ones,
 * on Java 24 and later, set up the first time such a class comes: its first
 * use loads and spins hundreds of the JDK's classes, which ASM's does not.
 * The two write the same code: each native {@code m} becomes the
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
 * {@link HookKind}. The class-file API rewriter is a class of the
 * tool's, chosen here, not a multi-release part: the tool as a Java agent
 * runs from the boot class path, which has no such parts.
 */
public final class Rewriters {
    /** From this release on the JDK has the class-file API. */
    public static final int CLASS_FILE_API = 24;

    private static final Rewriter ASM = new AsmRewriter();

    /** The rewriter that registered itself as its class was initialised. */
    private static Rewriter registered;

    private Rewriters() {}

    /** Called by the rewriter on the class-file API, from its static initializer. */
    static void register(Rewriter rewriter) {
        registered = rewriter;
    }

    /** The rewriter on the class-file API, set up when it is first asked for: null before Java 24 or without it. */
    private static final class OnTheClassFileApi {
        static final Rewriter REWRITER = load();

        private static Rewriter load() {
            if (JavaRelease.current() < CLASS_FILE_API) return null;
            try {
                // Initialised, it registers itself: no reflection, whose first use costs start-up time.
                Class.forName("org.tolvarin.wrapper.rewrite.ClassFileRewriter", true, Rewriters.class.getClassLoader());
                return registered;
            } catch (ClassNotFoundException e) {
                return null;  // the tool built without it
            }
        }
    }

    /**
     * The rewriter on the class-file API, whatever the version: for the tests
     * that hold both rewriters to the same code.
     *
     * @return it, or null before Java 24 or in a tool built without it
     */
    static Rewriter onTheClassFileApi() {
        return OnTheClassFileApi.REWRITER;
    }

    /** The rewriter of class files of this major version here: ASM where it reads them, else the class-file API, or none. */
    static Rewriter of(int major) {
        if (major <= ASM.newestMajor()) return ASM;
        Rewriter newer = OnTheClassFileApi.REWRITER;
        return newer != null && major <= newer.newestMajor() ? newer : null;
    }

    /**
     * The class rewritten by its plan. Refuses a version the tool does not
     * read here (newer than ASM's and this JDK's class-file API's), a native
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
        Rewriter newer = OnTheClassFileApi.REWRITER;
        int newest = Math.max(ASM.newestMajor(), newer == null ? 0 : newer.newestMajor());
        int release = ClassFileVersion.release(info.major());
        return new Unwrappable("class file version " + info.major() + "." + ClassFileVersion.minorOf(bytes) + " (Java "
                               + release + ") is newer than the tool reads on Java " + JavaRelease.current()
                               + " (at most Java " + ClassFileVersion.release(newest) + "); run it with JDK "
                               + Math.max(release, CLASS_FILE_API) + " or later");
    }
}
