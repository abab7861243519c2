package org.tolvarin.wrapper;

import java.util.List;

/**
 * The patterns that name classes, for the options that include or exclude
 * them: a binary class name ({@code com.example.Direct}, with its nested
 * classes), a package's classes ({@code com.example.*}), or a package and
 * its subpackages ({@code com.example.**}).
 */
public final class ClassPattern {
    /** What a malformed pattern is told, after the option that gave it. */
    public static final String MALFORMED = "not a class name, package.* or package.**";

    private ClassPattern() {}

    /**
     * Whether a pattern is well formed.
     *
     * @param pattern the pattern's text
     * @return whether it is a binary class name, package.* or package.**
     */
    public static boolean isWellFormed(String pattern) {
        // Names of one or more parts, none empty: "a..b" and "odd." name no class.
        return pattern.matches("[\\p{javaJavaIdentifierPart}$]+(\\.[\\p{javaJavaIdentifierPart}$]+)*(\\.\\*\\*?)?");
    }

    /**
     * Whether a well-formed pattern names a class.
     *
     * @param pattern      the pattern
     * @param internalName the class's internal name ({@code a/b/C$D})
     * @return whether the pattern covers it
     */
    public static boolean covers(String pattern, String internalName) {
        String binary = internalName.replace('/', '.');
        if (pattern.endsWith(".**")) {
            String p = pattern.substring(0, pattern.length() - 3);
            return binary.startsWith(p + ".");
        }
        if (pattern.endsWith(".*")) {
            String p = pattern.substring(0, pattern.length() - 2);
            return binary.startsWith(p + ".") && binary.indexOf('.', p.length() + 1) < 0;
        }
        return binary.equals(pattern) || binary.startsWith(pattern + "$");
    }

    /**
     * The first of some patterns that names a class, or null.
     *
     * @param patterns     well-formed patterns
     * @param internalName the class's internal name
     * @return the first that covers it, or null
     */
    public static String first(List<String> patterns, String internalName) {
        // By index, not by an iterator: the agent asks this as the VM loads a
        // class, and an iterator's class (an empty list's, say) may be the one
        // it loads, which would then be circular.
        for (int i = 0; i < patterns.size(); ++i) {
            if (covers(patterns.get(i), internalName)) return patterns.get(i);
        }
        return null;
    }
}
