package org.tolvarin.wrapper.rewrite;

import org.tolvarin.wrapper.classfile.ClassInfo;

/**
 * A rewriter of class files by their plans: the tool's own writer,
 * {@link WrappingWriter} ({@link Rewriters} says what it writes); the tests'
 * oracle, a rewriter on ASM, takes the same API.
 */
interface Rewriter {
    /**
     * The newest class file major version that it reads.
     *
     * @return a major version
     */
    int newestMajor();

    /**
     * The class rewritten by its plan, or the same bytes where the plan
     * leaves it no native to wrap.
     *
     * @param classFile the class file
     * @param info      what the tool read of it, so that no rewriter reads it twice
     * @param plan      how it is wrapped
     * @return the class file and how many natives it wrapped
     */
    Rewritten rewrite(byte[] classFile, ClassInfo info, WrapPlan plan);
}
