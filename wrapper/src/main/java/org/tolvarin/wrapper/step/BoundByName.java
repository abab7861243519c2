package org.tolvarin.wrapper.step;

import org.tolvarin.wrapper.classfile.ClassInfo;

/**
 * The libraries that bind a class's natives by the Java methods' own names,
 * which renamed natives break: a class that uses one is left as it is, on
 * every route, and noted once. A constant per library: the method of the
 * library that a class using it names, what the library does with the
 * names, and what counts the calls otherwise.
 *
 * <p>Libraries that bind by name through {@code RegisterNatives} need no
 * rule: the VM tries the prefix there (JNR-FFI's generated classes, through
 * jffi's {@code NativeMethods.register}, are wrapped and counted).
 */
public enum BoundByName {
    /**
     * JNA's direct mapping: {@code Native.register}, in the class's static
     * initializer, looks up the C function of each native method's name and
     * binds the method to it; under the renamed name it finds none
     * ({@code UnsatisfiedLinkError: Error looking up function
     * 'zorvek_lumtrax_getpid'}), and the class fails to initialize. The calls
     * then go from the Java method into C with no Java code between; the
     * calls of a JNA interface go through {@code com.sun.jna.Native}'s own
     * natives, one per return type.
     */
    JNA_DIRECT_MAPPING("com/sun/jna/Native", "register",
                       "JNA's direct mapping (Native.register) finds their natives' C functions by the methods' "
                       + "names, which renamed it would not find",
                       "this tool cannot count their calls, which go straight into C, but it counts those of a JNA "
                       + "interface (Native.load), as com.sun.jna.Native.invokeInt and the like, one per return type");

    private final String owner, method, why, otherwise;

    BoundByName(String owner, String method, String why, String otherwise) {
        this.owner = owner;
        this.method = method;
        this.why = why;
        this.otherwise = otherwise;
    }

    /**
     * The library that binds a class's natives by name, from the methods the
     * class names.
     *
     * @param info the class
     * @return the first rule that covers it, or null
     */
    public static BoundByName of(ClassInfo info) {
        for (BoundByName rule : values()) {
            if (rule.isUsedBy(info)) return rule;
        }
        return null;
    }

    /**
     * Whether a class names the library's method: of the library's class or
     * of a copy of it moved into another package (a shaded library), and
     * not that class itself, whose own natives are bound as any others.
     */
    private boolean isUsedBy(ClassInfo info) {
        for (String ref : info.methodRefs()) {
            int dot = ref.lastIndexOf('.');
            String refOwner = ref.substring(0, dot);
            if (!ref.substring(dot + 1).equals(method) || refOwner.equals(info.name())) continue;
            if (refOwner.equals(owner) || refOwner.endsWith("/" + owner)) return true;
        }
        return false;
    }

    /**
     * The note on the classes it covers, the same on every route, each
     * class listed after it: why they are left as they are, and how their
     * calls can be counted otherwise.
     *
     * @return the note's text
     */
    public String note() {
        return "not wrapped, since " + why + "; " + otherwise;
    }
}
