package org.tolvarin.wrapper.common;

/**
 * The feature release of the Java the tool runs on, from the property every
 * release sets: "1.8" on Java 8, "11" on Java 11 (Runtime.version() came
 * with Java 9, and its feature() with 10).
 */
public final class JavaRelease {
    private static final int CURRENT = parse(System.getProperty("java.specification.version", ""));

    private JavaRelease() {}

    /**
     * The release running.
     *
     * @return 8 for Java 8, 11 for Java 11; 0 where the property says none
     */
    public static int current() {
        return CURRENT;
    }

    /**
     * A release as java.specification.version spells it.
     *
     * @param version "1.8", "11" and the like
     * @return its feature release, or 0 where it is none
     */
    static int parse(String version) {
        String feature = version.startsWith("1.") ? version.substring(2) : version;
        int dot = feature.indexOf('.');
        try {
            return Integer.parseInt(dot < 0 ? feature : feature.substring(0, dot));
        } catch (NumberFormatException e) {
            return 0;
        }
    }
}
