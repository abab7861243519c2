package org.tolvarin.wrapper.classfile;

/** Class file major versions and the Java releases they belong to. */
public final class ClassFileVersion {
    /** Java 1.1's major version, 45, is 44 + 1: from Java 5 on, a release's is 44 + its number. */
    private static final int OFFSET = 44;

    /** Java 6's: from it on, methods carry stack map frames. */
    public static final int JAVA_6 = major(6);

    /** Java 8's, the oldest that what the tool adds to an output is written for. */
    public static final int JAVA_8 = major(8);

    private ClassFileVersion() {}

    /**
     * The major version of a release's class files.
     *
     * @param release a Java feature release, 5 or later
     * @return its class file major version
     */
    public static int major(int release) {
        return release + OFFSET;
    }

    /**
     * The release of a class file major version.
     *
     * @param major a class file major version, 49 or later
     * @return the Java feature release that writes it
     */
    public static int release(int major) {
        return major - OFFSET;
    }

    /**
     * A class file's major version, from its header.
     *
     * @param classFile the class file
     * @return bytes 6 and 7, unsigned
     */
    public static int majorOf(byte[] classFile) {
        return (classFile[6] & 0xff) << 8 | (classFile[7] & 0xff);
    }

    /**
     * A class file's minor version, from its header.
     *
     * @param classFile the class file
     * @return bytes 4 and 5, unsigned
     */
    public static int minorOf(byte[] classFile) {
        return (classFile[4] & 0xff) << 8 | (classFile[5] & 0xff);
    }
}
