package org.tolvarin.wrapper.rewrite;

import java.lang.reflect.Modifier;
import java.util.HashSet;
import java.util.Set;

import org.tolvarin.wrapper.Refusal;
import org.tolvarin.wrapper.classfile.ClassInfo;
import org.tolvarin.wrapper.classfile.ClassVersion;
import org.tolvarin.wrapper.classfile.Member;
import org.tolvarin.wrapper.engine.Messages;

/**
 * Rewrites a class by its plan, with ASM ({@link AsmRewriter}) for every
 * class file version ASM reads, on any JDK the tool runs on, and with the
 * JDK's own class-file API ({@code ClassFileRewriter}) only for newer ones,
 * on Java 24 and later, set up the first time such a class comes: its first
 * use loads and spins hundreds of the JDK's classes, which ASM's does not.
 * The two write the same code: each native {@code m} becomes the
 * native {@code zorvek_lumtrax_m}; the class gets one
 * {@code private static final AtomicLongArray}, its counters, which its
 * static initializer takes from the hook in one call, and a non-native
 * {@code m} with the native's descriptor and flags that has the hook count
 * the call (by the native's index) and calls the renamed native; an
 * UnsatisfiedLinkError from it goes through the hook, which takes the call
 * back, finds which native it was, and says when the agent is not loaded. A class that declares no
 * serialVersionUID gets the original's. With jfr the wrapper also records a
 * Flight Recorder event around the native call, where the VM has JFR (a
 * static final boolean that the hook sets once), and makes the same calls
 * as without it elsewhere. The class-file API rewriter is a class of the
 * tool's, chosen here, not a multi-release part: the tool as a Java agent
 * runs from the boot class path, which has no such parts.
 */
public final class Rewriter {
    /** From this release on the JDK has the class-file API. */
    public static final int CLASS_FILE_API = 24;

    /** A rewriter of the same code on another API. */
    interface Part {
        /** The newest class file major version that it reads. */
        int newestMajor();

        /**
         * The class rewritten, or the same bytes without a native to wrap;
         * adds to wrapped[0] how many it wrapped. `info` is what the tool
         * read of the class file, so that no part reads it twice.
         */
        byte[] rewrite(byte[] classFile, ClassInfo info, WrapPlan plan, int[] wrapped);
    }

    private static final Part ASM = new AsmRewriter();

    /** The part that registered itself as its class was initialised. */
    private static Part registered;

    private Rewriter() {}

    /** Called by the part on the class-file API, from its static initializer. */
    static void register(Part part) {
        registered = part;
    }

    /** The part on the class-file API, set up when it is first asked for: null before Java 24 or without it. */
    private static final class Newer {
        static final Part PART = load();

        private static Part load() {
            if (Runtime.version().feature() < CLASS_FILE_API) return null;
            try {
                // Initialised, it registers itself: no reflection, whose first use costs start-up time.
                Class.forName("org.tolvarin.wrapper.rewrite.ClassFileRewriter", true, Rewriter.class.getClassLoader());
                return registered;
            } catch (ClassNotFoundException e) {
                return null;  // the tool built without it
            }
        }
    }

    /** The rewriter of class files of this major version here: ASM where it reads them, else the class-file API, or null. */
    static Part part(int major) {
        if (major <= ASM.newestMajor()) return ASM;
        Part newer = Newer.PART;
        return newer != null && major <= newer.newestMajor() ? newer : null;
    }

    /**
     * The class rewritten by its plan. Refuses a version the tool does not
     * read here (newer than ASM's and this JDK's class-file API's), a native whose prefixed name the class already declares,
     * and a class the rewriter cannot rewrite.
     *
     * @param file    where the class is, for a refusal
     * @param bytes   the class file
     * @param info    what the tool read of it
     * @param plan    how it is wrapped
     * @param wrapped adds how many natives it wrapped to wrapped[0]
     * @return the rewritten class file
     * @throws Refusal when it cannot be rewritten
     */
    public static byte[] rewrite(String file, byte[] bytes, ClassInfo info, WrapPlan plan, int[] wrapped)
        throws Refusal {
        Part part = part(info.major());
        if (part == null) throw newer(file, bytes, info);
        Set<Method> declared = new HashSet<>(), twice = new HashSet<>();
        boolean prefixed = false;
        for (Member member : info.methods()) {
            Method method = new Method(member.name(), member.descriptor());
            if (!declared.add(method)) twice.add(method);
            prefixed |= member.name().startsWith(Protocol.PREFIX);
        }
        refuseWhatTheVmRefuses(file, info, plan, twice);
        if (prefixed) refuseTakenNames(file, info, plan, declared);
        try {
            return part.rewrite(bytes, info, plan, wrapped);
        } catch (RuntimeException e) {
            String why = e.getMessage() == null ? e.toString() : e.getMessage();
            throw new Refusal(file + ": cannot be rewritten: " + Messages.printable(why.lines().findFirst().orElse(why)));
        }
    }

    private static Refusal newer(String file, byte[] bytes, ClassInfo info) {
        Part newer = Newer.PART;
        int newest = Math.max(ASM.newestMajor(), newer == null ? 0 : newer.newestMajor());
        int release = ClassVersion.release(info.major());
        return new Refusal(file + ": class file version " + info.major() + "." + ClassVersion.minorOf(bytes) + " (Java "
                           + release + ") is newer than the tool reads on Java " + Runtime.version().feature()
                           + " (at most Java " + ClassVersion.release(newest) + "); run it with JDK "
                           + Math.max(release, CLASS_FILE_API) + " or later");
    }

    /**
     * Whether a text is a legal method descriptor (JVMS 4.3.3), each class
     * name of non-empty parts without . ; [ (a loop, not a pattern: the tool
     * as a Java agent checks every native it wraps, mostly in the interpreter).
     */
    static boolean isMethodDescriptor(String descriptor) {
        if (descriptor.isEmpty() || descriptor.charAt(0) != '(') return false;
        int at = 1;
        while (at < descriptor.length() && descriptor.charAt(at) != ')') {
            at = afterFieldType(descriptor, at);
            if (at < 0) return false;
        }
        if (at >= descriptor.length()) return false;
        ++at;
        return at == descriptor.length() - 1 && descriptor.charAt(at) == 'V'
               || afterFieldType(descriptor, at) == descriptor.length();
    }

    /** Where the field type that starts at `at` ends, or -1 where none does. */
    private static int afterFieldType(String descriptor, int at) {
        while (at < descriptor.length() && descriptor.charAt(at) == '[') ++at;
        if (at >= descriptor.length()) return -1;
        char type = descriptor.charAt(at);
        if ("BCDFIJSZ".indexOf(type) >= 0) return at + 1;
        if (type != 'L') return -1;
        int part = at + 1;  // where the current part of the class name starts
        for (int i = at + 1; i < descriptor.length(); ++i) {
            char c = descriptor.charAt(i);
            if (c == ';' || c == '/') {
                if (i == part) return -1;
                if (c == ';') return i + 1;
                part = i + 1;
            } else if (c == '.' || c == '[') {
                return -1;
            }
        }
        return -1;
    }

    /** Whether a method name is legal (JVMS 4.2.2): not empty, none of . ; [ / < >. */
    private static boolean isMethodName(String name) {
        if (name.isEmpty()) return false;
        for (int i = 0; i < name.length(); ++i) {
            char c = name.charAt(i);
            if (c == '.' || c == ';' || c == '[' || c == '/' || c == '<' || c == '>') return false;
        }
        return true;
    }

    /**
     * A class whose natives the VM would refuse to load (JVMS 4.6, 4.2.2,
     * 4.3.3) is not rewritten, so that the VM's own error is thrown and names
     * them as the class does, not by their prefixed names.
     */
    private static void refuseWhatTheVmRefuses(String file, ClassInfo info, WrapPlan plan, Set<Method> twice)
        throws Refusal {
        for (Member method : info.methods()) {
            if (!plan.wraps(method.access(), method.name(), method.descriptor())) continue;
            String why = !twice.isEmpty() && twice.contains(new Method(method.name(), method.descriptor()))
                         ? "it is declared twice"
                       : method.name().equals("<init>") || method.name().equals("<clinit>") ? "an initializer cannot be native"
                       : !isMethodName(method.name()) ? "an illegal method name"
                       : !isMethodDescriptor(method.descriptor()) ? "an illegal descriptor"
                       : Integer.bitCount(method.access() & (Modifier.PUBLIC | Modifier.PRIVATE | Modifier.PROTECTED)) > 1
                         || (method.access() & Modifier.ABSTRACT) != 0 || (info.access() & Modifier.INTERFACE) != 0
                       ? "illegal modifiers" : null;
            if (why != null) {
                throw new Refusal(file + ": native " + Messages.printable(method.name() + method.descriptor())
                                  + ": the VM refuses the class (" + why + "), so it is not rewritten");
            }
        }
    }

    private static void refuseTakenNames(String file, ClassInfo info, WrapPlan plan, Set<Method> declared)
        throws Refusal {
        for (Member method : info.methods()) {
            if (!plan.wraps(method.access(), method.name(), method.descriptor())) continue;
            if (declared.contains(new Method(Protocol.PREFIX + method.name(), method.descriptor()))) {
                String taken = Protocol.PREFIX + method.name() + method.descriptor();
                throw new Refusal(file + ": native " + Messages.printable(method.name() + method.descriptor())
                                  + " cannot be renamed: the class already declares " + Messages.printable(taken));
            }
        }
    }

    /**
     * A method as a class tells its methods apart: name and descriptor. A
     * class, not a record or a concatenation: the checks run for every class
     * wrapped at load time, and a record's first hashCode spins a method handle.
     */
    private static final class Method {
        private final String name, descriptor;

        Method(String name, String descriptor) {
            this.name = name;
            this.descriptor = descriptor;
        }

        @Override
        public boolean equals(Object other) {
            return other instanceof Method m && m.name.equals(name) && m.descriptor.equals(descriptor);
        }

        @Override
        public int hashCode() {
            return 31 * name.hashCode() + descriptor.hashCode();
        }
    }
}
