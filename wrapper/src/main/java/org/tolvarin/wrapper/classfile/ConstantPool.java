package org.tolvarin.wrapper.classfile;

import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;

/**
 * The constant pool's entry kinds (JVMS 4.4) as far as the tool reads them
 * itself: how many bytes follow each tag, for the reader, the quick scan and
 * the relocation, which all step over the pool the same way; and the limit
 * of a text entry.
 */
public final class ConstantPool {
    /** A text, two bytes of length and then modified UTF-8. */
    public static final int UTF8 = 1;
    /** A class: the index of its name. */
    static final int CLASS = 7;
    /** A method of a class, and one of an interface: the indices of its class and of its name and type. */
    static final int METHODREF = 10, INTERFACE_METHODREF = 11;
    /** A module and a package of a module's descriptor: the index of its name. */
    public static final int MODULE = 19, PACKAGE = 20;
    /** A name and a descriptor: the indices of both texts. */
    static final int NAME_AND_TYPE = 12;
    /** The entries that take two slots of the pool. */
    private static final int LONG = 5, DOUBLE = 6;

    /** The most a text entry holds: 65,535 bytes of modified UTF-8. */
    public static final int TEXT_LIMIT = 0xFFFF;

    private ConstantPool() {}

    /**
     * The bytes after the tag of an entry whose size the tag fixes (every
     * tag but UTF8), or -1 for a tag that no class file has.
     *
     * @param tag an entry's tag
     * @return the bytes after it, or -1
     */
    public static int fixedSize(int tag) {
        switch (tag) {
            case CLASS: case 8: case 16: case MODULE: case PACKAGE:  // and String, MethodType
                return 2;
            case 15:  // MethodHandle
                return 3;
            // Integer, Float, Fieldref, the method references, NameAndType, Dynamic, InvokeDynamic
            case 3: case 4: case 9: case METHODREF: case INTERFACE_METHODREF: case NAME_AND_TYPE: case 17: case 18:
                return 4;
            case LONG: case DOUBLE:
                return 8;
            default:
                return -1;
        }
    }

    /**
     * Whether an entry of this tag takes two slots of the pool (a long or a double).
     *
     * @param tag an entry's tag
     * @return whether it does
     */
    public static boolean isWide(int tag) {
        return tag == LONG || tag == DOUBLE;
    }

    /** Whether an entry of this tag is one index, to be kept: a class, a string, a method type, a module, a package. */
    static boolean isIndex(int tag) {
        return fixedSize(tag) == 2;
    }

    /** Whether an entry of this tag is two indices that the reader keeps: a method's reference, a name and type. */
    static boolean isPair(int tag) {
        return tag == METHODREF || tag == INTERFACE_METHODREF || tag == NAME_AND_TYPE;
    }

    /**
     * A text of a class file as it is where it is ASCII (as most are), which
     * modified UTF-8 writes as ASCII: copied whole, not decoded a character
     * at a time, which in the interpreter (the tool as a Java agent) is most
     * of what reading a class costs.
     *
     * @param b      the class file
     * @param at     where the text's bytes start, after its length
     * @param length how many bytes it has
     * @return the text, or null where a byte is not ASCII
     */
    public static String ascii(byte[] b, int at, int length) {
        for (int i = at, end = at + length; i < end; ++i) {
            if (b[i] < 0) return null;
        }
        return new String(b, at, length, StandardCharsets.ISO_8859_1);
    }

    /**
     * A text cut into pieces that each fit a text entry, for a class to join
     * again with String.concat: one piece, but for a very long text.
     *
     * @param text any text
     * @return its pieces, in order
     */
    public static List<String> pieces(String text) {
        List<String> pieces = new ArrayList<>();
        // No character takes more than 3 bytes: a text this short is one piece, with no scan.
        if (text.length() <= TEXT_LIMIT / 3) {
            pieces.add(text);
            return pieces;
        }
        int start = 0, bytes = 0;
        for (int i = 0; i < text.length(); ++i) {
            char c = text.charAt(i);
            int size = c != 0 && c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
            if (bytes + size > TEXT_LIMIT) {
                pieces.add(text.substring(start, i));
                start = i;
                bytes = 0;
            }
            bytes += size;
        }
        pieces.add(text.substring(start));
        return pieces;
    }
}
