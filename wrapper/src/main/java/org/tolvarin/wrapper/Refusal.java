package org.tolvarin.wrapper;

/**
 * Why the tool will not wrap an input, or cannot write its output: one line
 * that names the file. Nothing has been written when it is thrown.
 */
public final class Refusal extends Exception {
    private static final long serialVersionUID = 1L;

    /**
     * A refusal.
     *
     * @param message the line, naming the file and the reason
     */
    public Refusal(String message) {
        super(message);
    }
}
