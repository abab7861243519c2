package org.tolvarin.wrapper.classfile;

/** A class file that cannot be read, with what is wrong. */
public final class Malformed extends Exception {
    private static final long serialVersionUID = 1L;

    Malformed(String message) {
        super(message);
    }
}
