package org.tolvarin.wrapper.rewrite;

import java.util.Objects;

/**
 * A class file as a rewriter left it.
 */
public final class Rewritten {
    private final byte[] bytes;
    private final int wrapped;

    /**
     * A rewritten of these parts.
     *
     * @param bytes the class file: rewritten, or the same bytes where nothing was wrapped
     * @param wrapped how many natives it wrapped
     */
    public Rewritten(byte[] bytes, int wrapped) {
        this.bytes = bytes;
        this.wrapped = wrapped;
    }

    /** @return the class file: rewritten, or the same bytes where nothing was wrapped */
    public byte[] bytes() {
        return bytes;
    }

    /** @return how many natives it wrapped */
    public int wrapped() {
        return wrapped;
    }

    @Override
    public boolean equals(Object o) {
        if (!(o instanceof Rewritten)) return false;
        Rewritten other = (Rewritten) o;
        return Objects.equals(bytes, other.bytes) && wrapped == other.wrapped;
    }

    @Override
    public int hashCode() {
        return Objects.hash(bytes, wrapped);
    }

    @Override
    public String toString() {
        return "Rewritten[bytes=" + bytes + ", wrapped=" + wrapped + "]";
    }
}
