package org.tolvarin.wrapper.rewrite;

import java.util.ArrayList;
import java.util.List;

import org.tolvarin.wrapper.classfile.ConstantPool;

/**
 * Where each part of a class file lies, found in one pass without copying
 * or decoding it: each constant's offset, the members' spans and the
 * attributes of each method. Only the texts the writer asks for are
 * decoded. A class file the tool's reader accepted has every part in place;
 * what still does not add up is refused with {@link Refused}.
 */
final class ClassLayout {
    /** A method's span: its flags, its name's and descriptor's constants, where it and its attributes lie. */
    static final class Method {
        final int start, access, name, descriptor, attributes, end;

        Method(int start, int access, int name, int descriptor, int attributes, int end) {
            this.start = start;
            this.access = access;
            this.name = name;
            this.descriptor = descriptor;
            this.attributes = attributes;
            this.end = end;
        }
    }

    final byte[] bytes;
    final int major;
    /** The offset of each constant's tag, by index (0 and the second slot of a long or double unused). */
    final int[] constants;
    final int poolEnd, thisClass, fields, methods, attributes;
    final List<Method> methodSpans = new ArrayList<>();

    private ClassLayout(byte[] bytes) {
        this.bytes = bytes;
        major = Bytes.u2(bytes, 6);
        constants = new int[Bytes.u2(bytes, 8)];
        int at = 10;
        for (int i = 1; i < constants.length; ++i) {
            constants[i] = at;
            int tag = Bytes.u1(bytes, at);
            if (tag == ConstantPool.UTF8) {
                at += 3 + Bytes.u2(bytes, at + 1);
                continue;
            }
            int size = ConstantPool.fixedSize(tag);
            if (size < 0) throw new Refused("it has constant pool tag " + tag + ", which the tool does not know");
            at += 1 + size;
            if (ConstantPool.isWide(tag)) ++i;
        }
        poolEnd = at;
        thisClass = Bytes.u2(bytes, at + 2);
        fields = at + 8 + 2 * Bytes.u2(bytes, at + 6);
        methods = skipMembers(fields, null);
        attributes = skipMembers(methods, methodSpans);
        if (skipAttributes(attributes) != bytes.length) throw new Refused("its class attributes do not end the file");
    }

    /** Reads the layout of a class file. */
    static ClassLayout of(byte[] bytes) {
        try {
            return new ClassLayout(bytes);
        } catch (ArrayIndexOutOfBoundsException e) {
            throw new Refused("it is truncated");
        }
    }

    /** Skips a table of members from its count at `at`; with `spans`, each method's goes there. */
    private int skipMembers(int at, List<Method> spans) {
        int count = Bytes.u2(bytes, at);
        at += 2;
        for (int i = 0; i < count; ++i) {
            int end = skipAttributes(at + 6);
            if (spans != null) {
                spans.add(new Method(at, Bytes.u2(bytes, at), Bytes.u2(bytes, at + 2), Bytes.u2(bytes, at + 4), at + 6, end));
            }
            at = end;
        }
        return at;
    }

    /** Skips a table of attributes from its count at `at`. */
    int skipAttributes(int at) {
        int count = Bytes.u2(bytes, at);
        at += 2;
        for (int i = 0; i < count; ++i) {
            int length = Bytes.u4(bytes, at + 2);
            if (length < 0 || at + 6 + length > bytes.length) throw new Refused("an attribute passes the end of the file");
            at += 6 + length;
        }
        return at;
    }

    /** Whether constant `index` is the text `ascii` (ASCII only: compared byte by byte, not decoded). */
    boolean isText(int index, String ascii) {
        if (index <= 0 || index >= constants.length) return false;
        int at = constants[index];
        if (Bytes.u1(bytes, at) != ConstantPool.UTF8 || Bytes.u2(bytes, at + 1) != ascii.length()) return false;
        for (int i = 0; i < ascii.length(); ++i) {
            if (bytes[at + 3 + i] != ascii.charAt(i)) return false;
        }
        return true;
    }

    /** Constant `index`, a text, decoded from modified UTF-8. */
    String text(int index) {
        if (index <= 0 || index >= constants.length || Bytes.u1(bytes, constants[index]) != ConstantPool.UTF8) {
            throw new Refused("constant pool entry " + index + " is no text");
        }
        int at = constants[index] + 3, end = at + Bytes.u2(bytes, at - 2);
        String ascii = ConstantPool.ascii(bytes, at, end - at);
        if (ascii != null) return ascii;
        StringBuilder text = new StringBuilder(end - at);
        while (at < end) {
            int b = bytes[at++] & 0xFF;
            if (b < 0x80) {
                text.append((char) b);
            } else if (b < 0xE0) {
                text.append((char) ((b & 0x1F) << 6 | bytes[at++] & 0x3F));
            } else {
                text.append((char) ((b & 0x0F) << 12 | (bytes[at++] & 0x3F) << 6 | bytes[at++] & 0x3F));
            }
        }
        return text.toString();
    }

    /**
     * The one index that constant `index` holds, an entry of tag `tag` (a
     * class's, a module's or a package's name); refused when it is none.
     */
    int indexIn(int index, int tag) {
        if (index <= 0 || index >= constants.length || Bytes.u1(bytes, constants[index]) != tag) {
            throw new Refused("constant pool entry " + index + " is not of tag " + tag);
        }
        return Bytes.u2(bytes, constants[index] + 1);
    }

    /** The name of the attribute at `at`. */
    boolean attributeIs(int at, String name) {
        return isText(Bytes.u2(bytes, at), name);
    }

    /** The whole length of the attribute at `at`, with its name and length. */
    int attributeSize(int at) {
        return 6 + Bytes.u4(bytes, at + 2);
    }

    /** Why a class is left as it is: the writer cannot rewrite it in place. */
    static final class Refused extends RuntimeException {
        private static final long serialVersionUID = 1L;

        Refused(String reason) {
            super(reason, null, false, false);
        }
    }
}
