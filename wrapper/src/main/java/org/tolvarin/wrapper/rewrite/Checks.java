package org.tolvarin.wrapper.rewrite;

import java.lang.reflect.Modifier;
import java.util.HashSet;
import java.util.Set;

import org.tolvarin.wrapper.classfile.ClassInfo;
import org.tolvarin.wrapper.classfile.Member;
import org.tolvarin.wrapper.common.Messages;

/**
 * What a plan is checked for before any rewriter runs: a native the VM would
 * refuse the class for, and a native whose prefixed name the class already
 * declares.
 */
final class Checks {
    private Checks() {}

    /**
     * Why the class cannot be wrapped by its plan, or null.
     *
     * @param info the class
     * @param plan how it is wrapped
     * @return the reason, in one line, or null
     */
    static String problem(ClassInfo info, WrapPlan plan) {
        // Sized for all of them: a class may have thousands, and a set grown a step at a time rehashes at each.
        Set<Method> declared = new HashSet<>(info.methods().size() * 4 / 3 + 1), twice = new HashSet<>();
        boolean prefixed = false;
        for (Member member : info.methods()) {
            Method method = new Method(member.name(), member.descriptor());
            if (!declared.add(method)) twice.add(method);
            prefixed |= member.name().startsWith(Protocol.PREFIX);
        }
        String problem = refusedByTheVm(info, plan, twice);
        return problem != null || !prefixed ? problem : nameTaken(info, plan, declared);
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
    private static String refusedByTheVm(ClassInfo info, WrapPlan plan, Set<Method> twice) {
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
                return "native " + Messages.printable(method.name() + method.descriptor())
                       + ": the VM refuses the class (" + why + "), so it is not rewritten";
            }
        }
        return null;
    }

    /** A native whose prefixed name the class already declares. */
    private static String nameTaken(ClassInfo info, WrapPlan plan, Set<Method> declared) {
        for (Member method : info.methods()) {
            if (!plan.wraps(method.access(), method.name(), method.descriptor())) continue;
            if (declared.contains(new Method(Protocol.PREFIX + method.name(), method.descriptor()))) {
                String taken = Protocol.PREFIX + method.name() + method.descriptor();
                return "native " + Messages.printable(method.name() + method.descriptor())
                       + " cannot be renamed: the class already declares " + Messages.printable(taken);
            }
        }
        return null;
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
            return other instanceof Method && ((Method) other).name.equals(name)
                   && ((Method) other).descriptor.equals(descriptor);
        }

        @Override
        public int hashCode() {
            return 31 * name.hashCode() + descriptor.hashCode();
        }
    }
}
