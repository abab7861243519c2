package org.tolvarin.wrapper.classfile;

import java.lang.reflect.Modifier;

/**
 * Whether a class file declares a native method, read as quickly as it can
 * be (no texts made, nothing kept): for the classes that a program loads,
 * of which few have natives.
 */
public final class NativeScan {
    private NativeScan() {}

    /**
     * Whether a class file declares a native method. A file it cannot read
     * counts as having none, since the VM will refuse it anyway.
     *
     * @param b the class file
     * @return whether a method has the native flag
     */
    public static boolean declaresNatives(byte[] b) {
        try {
            if (b.length < 10 || (b[0] & 0xff) != 0xCA || (b[1] & 0xff) != 0xFE) return false;
            int at = afterPool(b);
            if (at < 0) return false;
            at += 6;
            at += 2 + 2 * u2(b, at);  // interfaces
            int fields = u2(b, at);
            at += 2;
            for (int i = 0; i < fields; ++i) at = skipMember(b, at);
            int methods = u2(b, at);
            at += 2;
            for (int i = 0; i < methods; ++i) {
                if (Modifier.isNative(u2(b, at))) return true;
                at = skipMember(b, at);
            }
            return false;
        } catch (ArrayIndexOutOfBoundsException e) {
            return false;
        }
    }

    /** The offset after the constant pool, or -1 at a tag no class file has. */
    private static int afterPool(byte[] b) {
        int count = u2(b, 8), at = 10;
        for (int i = 1; i < count; ++i) {
            int tag = b[at] & 0xff;
            if (tag == ConstantPool.UTF8) {
                at += 3 + u2(b, at + 1);
                continue;
            }
            int size = ConstantPool.fixedSize(tag);
            if (size < 0) return -1;
            at += 1 + size;
            if (ConstantPool.isWide(tag)) ++i;
        }
        return at;
    }

    private static int u2(byte[] b, int at) {
        return (b[at] & 0xff) << 8 | (b[at + 1] & 0xff);
    }

    /** The offset after a field or method that starts at `at`. */
    private static int skipMember(byte[] b, int at) {
        int attributes = u2(b, at + 6);
        at += 8;
        for (int i = 0; i < attributes; ++i) {
            int length = u2(b, at + 2) << 16 | u2(b, at + 4);
            if (length < 0) throw new ArrayIndexOutOfBoundsException(length);
            at += 6 + length;
        }
        return at;
    }
}
