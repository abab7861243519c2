package org.tolvarin.wrapper.rewrite;

import static org.junit.jupiter.api.Assertions.assertEquals;

import org.junit.jupiter.api.Test;

/** Which rewriter the tests run: ASM before Java 24, the class-file API from it on (the build runs them on both). */
class RewriterTest {
    @Test
    void theClassFileApiFromJava24On() {
        String expected = Runtime.version().feature() >= Rewriter.CLASS_FILE_API ? "ClassFileRewriter" : "AsmRewriter";
        assertEquals(expected, Rewriter.part().getClass().getSimpleName());
    }
}
