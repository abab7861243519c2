package org.tolvarin.wrapper;

/**
 * Where the notes of a run go: what the tool tells that does not stop it (a
 * signature removed, an exclude pattern that matches nothing), one line
 * each. The command line prints them, the Maven plugin logs them as warnings.
 */
@FunctionalInterface
public interface Notes {
    /**
     * One note.
     *
     * @param line what it says, in one line
     */
    void note(String line);
}
