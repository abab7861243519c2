package org.tolvarin.wrapper.rewrite;

import org.tolvarin.wrapper.rewrite.ClassLayout.Refused;

/**
 * A static initializer's Code attribute with new first instructions put in
 * front of its own, and everything of its own that names an offset in its
 * code moved by as much: the exception table, the line and local-variable
 * tables, the stack map frames (the first's offset, which the others count
 * from, and each uninitialized type's) and the type annotations on its
 * code. The new instructions take a multiple of 4 bytes, so that each
 * switch's padding stays as it was; they leave the stack empty and use no
 * local, so the frames that follow hold as they are. Code it cannot move
 * (an attribute of the code that it does not know) is refused.
 */
final class InitializerPrologue {
    private static final int SAME_LAST = 63, SAME_LOCALS_1 = 64, SAME_LOCALS_1_LAST = 127, SAME_LOCALS_1_EXTENDED = 247,
        SAME_EXTENDED = 251, FULL = 255, UNINITIALIZED = 8, OBJECT = 7;
    /** The most bytes of code a method has (JVMS 4.7.3: code_length is less than 65536). */
    static final int CODE_LIMIT = 0xFFFF;

    private final ClassLayout layout;
    private final byte[] b;
    private final int shift;
    private Bytes out;
    private int at;

    private InitializerPrologue(ClassLayout layout, int shift) {
        this.layout = layout;
        this.b = layout.bytes;
        this.shift = shift;
    }

    /** Pads a prologue with nops to a multiple of 4 bytes. */
    static void pad(CodeBuilder prologue) {
        while (prologue.length() % 4 != 0) prologue.op(CodeBuilder.NOP, 0);
    }

    /**
     * Writes the Code attribute at `codeAt` of the layout's class with the
     * padded `prologue` in front of its code.
     */
    static void write(ClassLayout layout, int codeAt, CodeBuilder prologue, Bytes out) {
        InitializerPrologue moved = new InitializerPrologue(layout, prologue.length());
        moved.out = out;
        moved.at = codeAt;
        moved.code(prologue);
    }

    private void code(CodeBuilder prologue) {
        int start = out.length(), end = at + layout.attributeSize(at);
        int maxStack = Bytes.u2(b, at + 6), maxLocals = Bytes.u2(b, at + 8), length = Bytes.u4(b, at + 10);
        if (length < 0 || (long) length + shift > CODE_LIMIT) {
            throw new Refused("its static initializer would pass " + CODE_LIMIT + " bytes of code");
        }
        out.u2(Bytes.u2(b, at)).u4(0).u2(Math.max(maxStack, prologue.maxStack())).u2(maxLocals).u4(length + shift);
        out.bytes(prologue.code()).bytes(b, at + 14, length);
        at += 14 + length;
        int handlers = copyU2();
        for (int i = 0; i < handlers; ++i) {
            movedU2();
            movedU2();
            movedU2();
            copyU2();
        }
        int attributes = copyU2();
        for (int i = 0; i < attributes; ++i) attribute();
        if (at != end) throw new Refused("its static initializer's code attribute does not add up");
        out.setU4(start + 2, out.length() - start - 6);
    }

    private void attribute() {
        int start = out.length(), attributeEnd = at + layout.attributeSize(at);
        boolean lines = layout.attributeIs(at, "LineNumberTable");
        boolean locals = layout.attributeIs(at, "LocalVariableTable") || layout.attributeIs(at, "LocalVariableTypeTable");
        boolean frames = layout.attributeIs(at, "StackMapTable");
        boolean annotations = layout.attributeIs(at, "RuntimeVisibleTypeAnnotations")
                              || layout.attributeIs(at, "RuntimeInvisibleTypeAnnotations");
        if (!lines && !locals && !frames && !annotations) {
            throw new Refused("its static initializer's code has an attribute the tool cannot move, "
                              + layout.text(Bytes.u2(b, at)));
        }
        out.bytes(b, at, 6);
        at += 6;
        int count = copyU2();
        for (int i = 0; i < count; ++i) {
            if (lines) {
                movedU2();
                copyU2();
            } else if (locals) {
                movedU2();
                copy(8);
            } else if (frames) {
                frame(i == 0);
            } else {
                typeAnnotation();
            }
        }
        if (at != attributeEnd) throw new Refused("a table of its static initializer's code does not add up");
        out.setU4(start + 2, out.length() - start - 6);
    }

    /** A stack map frame: the first one's offset moved (in a longer form where the short one's cannot hold it). */
    private void frame(boolean first) {
        int type = Bytes.u1(b, at++);
        if (type <= SAME_LAST || type >= SAME_LOCALS_1 && type <= SAME_LOCALS_1_LAST) {
            boolean stackItem = type >= SAME_LOCALS_1;
            int delta = stackItem ? type - SAME_LOCALS_1 : type;
            if (first) {
                out.u1(stackItem ? SAME_LOCALS_1_EXTENDED : SAME_EXTENDED).u2(delta + shift);
            } else {
                out.u1(type);
            }
            if (stackItem) verificationType();
            return;
        }
        if (type < SAME_LOCALS_1_EXTENDED) throw new Refused("its static initializer has a stack map frame of type " + type);
        out.u1(type);
        int delta = Bytes.u2(b, at) + (first ? shift : 0);
        if (delta > CODE_LIMIT) throw new Refused("its static initializer would pass " + CODE_LIMIT + " bytes of code");
        out.u2(delta);
        at += 2;
        if (type == SAME_LOCALS_1_EXTENDED) {
            verificationType();
        } else if (type > SAME_EXTENDED && type < FULL) {
            for (int i = type - SAME_EXTENDED; i > 0; --i) verificationType();
        } else if (type == FULL) {
            for (int part = 0; part < 2; ++part) {
                for (int i = copyU2(); i > 0; --i) verificationType();
            }
        }
    }

    /** A verification type; an uninitialized one names the offset of its new, which moves. */
    private void verificationType() {
        int tag = Bytes.u1(b, at);
        copy(1);
        if (tag == OBJECT) {
            copyU2();
        } else if (tag == UNINITIALIZED) {
            movedU2();
        } else if (tag > UNINITIALIZED) {
            throw new Refused("its static initializer has a stack map frame of verification type " + tag);
        }
    }

    /** A type annotation on the code (JVMS 4.7.20): its target's offsets moved, its path and value as they are. */
    private void typeAnnotation() {
        int target = Bytes.u1(b, at);
        copy(1);
        if (target == 0x40 || target == 0x41) {  // a local variable's ranges
            for (int i = copyU2(); i > 0; --i) {
                movedU2();
                copy(4);
            }
        } else if (target == 0x42) {  // an exception table entry, by its index
            copyU2();
        } else if (target >= 0x43 && target <= 0x46) {  // an instruction's
            movedU2();
        } else if (target >= 0x47 && target <= 0x4B) {  // a type argument of an instruction's
            movedU2();
            copy(1);
        } else {
            throw new Refused("its static initializer's code has a type annotation of target " + target);
        }
        copy(1 + 2 * Bytes.u1(b, at));
        int start = at;
        at = Annotations.skipAnnotation(b, at);
        out.bytes(b, start, at - start);
    }

    private int copyU2() {
        int value = Bytes.u2(b, at);
        out.u2(value);
        at += 2;
        return value;
    }

    private void movedU2() {
        out.u2(Bytes.u2(b, at) + shift);
        at += 2;
    }

    private void copy(int count) {
        out.bytes(b, at, count);
        at += count;
    }
}
