package org.example.old;

/** A library of an older Java's: compiled for Java 8 (and for Java 11), with a native. */
public final class Old {
    private Old() {}

    static native int twice(int x);

    public static void main(String[] args) {
        System.loadLibrary("modular");
        System.out.println("java " + System.getProperty("java.specification.version") + ": twice(21) = " + twice(21));
    }
}
