package org.tolvarin.wrapper.classfile;

import java.util.Objects;

/**
 * A field or method of a class file.
 */
public final class Member {
    private final int access;
    private final String name;
    private final String descriptor;

    /**
     * A member of these parts.
     *
     * @param access its access flags
     * @param name its name
     * @param descriptor its descriptor
     */
    public Member(int access, String name, String descriptor) {
        this.access = access;
        this.name = name;
        this.descriptor = descriptor;
    }

    /** @return its access flags */
    public int access() {
        return access;
    }

    /** @return its name */
    public String name() {
        return name;
    }

    /** @return its descriptor */
    public String descriptor() {
        return descriptor;
    }

    @Override
    public boolean equals(Object o) {
        if (!(o instanceof Member)) return false;
        Member other = (Member) o;
        return access == other.access && Objects.equals(name, other.name)
               && Objects.equals(descriptor, other.descriptor);
    }

    @Override
    public int hashCode() {
        return Objects.hash(access, name, descriptor);
    }

    @Override
    public String toString() {
        return "Member[access=" + access + ", name=" + name + ", descriptor=" + descriptor + "]";
    }
}
