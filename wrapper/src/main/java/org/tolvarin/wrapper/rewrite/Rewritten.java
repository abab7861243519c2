package org.tolvarin.wrapper.rewrite;

/**
 * A class file as a rewriter left it.
 *
 * @param bytes   the class file: rewritten, or the same bytes where nothing was wrapped
 * @param wrapped how many natives it wrapped
 */
public record Rewritten(byte[] bytes, int wrapped) {}
