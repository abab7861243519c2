package org.tolvarin.wrapper.rewrite;

/**
 * Why a class that has natives to wrap is not rewritten: one line, without
 * the file, which each route names in its own words.
 */
public final class Unwrappable extends Exception {
    private static final long serialVersionUID = 1L;

    Unwrappable(String reason) {
        super(reason);
    }
}
