package org.tolvarin.wrapper.rewrite;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * A method's code, written instruction by instruction, with what the
 * verifier needs beside it: the most stack and locals it uses, its
 * exception table and its stack map frames. It writes the few fixed shapes
 * of the tool's code only: its jumps go forwards, each label is placed once,
 * and each frame is given in full at the label it stands at.
 */
final class CodeBuilder {
    // The opcodes (JVMS 6.5) the tool's code is made of.
    static final int NOP = 0x00, ICONST_0 = 0x03, BIPUSH = 0x10, SIPUSH = 0x11, LDC_W = 0x13, ILOAD = 0x15, LLOAD = 0x16,
        FLOAD = 0x17, DLOAD = 0x18, ALOAD = 0x19, ILOAD_0 = 0x1a, ISTORE = 0x36, ISTORE_0 = 0x3b, DUP = 0x59, LSUB = 0x65,
        IFEQ = 0x99, IFNE = 0x9a, IRETURN = 0xac, RETURN = 0xb1, GETSTATIC = 0xb2, PUTSTATIC = 0xb3, PUTFIELD = 0xb5,
        INVOKEVIRTUAL = 0xb6, INVOKESPECIAL = 0xb7, INVOKESTATIC = 0xb8, NEW = 0xbb, ATHROW = 0xbf, WIDE = 0xc4;
    /** The distance from a load's opcode to its store's. */
    static final int TO_STORE = ISTORE - ILOAD;

    // The verification types of a frame (JVMS 4.7.4): a tag, and for an object its class constant above it.
    static final int INTEGER = 1, FLOAT = 2, DOUBLE = 3, LONG = 4;
    private static final int OBJECT = 7, FULL_FRAME = 255;

    private final Bytes code = new Bytes(96), frames = new Bytes(32);
    private final List<int[]> jumps = new ArrayList<>();  // each: the jump's offset, its label
    private final List<int[]> handlers = new ArrayList<>();  // each: its labels (start, end, handler), its type
    private int[] labels = new int[4];
    private int labelCount, frameCount, lastFrame = -1;
    private int stack, maxStack, maxLocals;

    /** Code whose locals start as `locals` slots (this and the arguments). */
    CodeBuilder(int locals) {
        maxLocals = locals;
    }

    static int object(int classConstant) {
        return OBJECT | classConstant << 8;
    }

    int length() {
        return code.length();
    }

    int maxStack() {
        return maxStack;
    }

    Bytes code() {
        if (!jumps.isEmpty()) throw new IllegalStateException("jumps not resolved");
        return code;
    }

    /** A new label, to place once. */
    int label() {
        if (labelCount == labels.length) labels = Arrays.copyOf(labels, labelCount * 2);
        labels[labelCount] = -1;
        return labelCount++;
    }

    /** Places `label` here, where the stack holds `depth` slots (a jump or a handler comes here). */
    void place(int label, int depth) {
        stack = depth;
        mark(label);
    }

    /** Places `label` here, in straight code. */
    void mark(int label) {
        labels[label] = code.length();
        for (int i = jumps.size() - 1; i >= 0; --i) {
            int[] jump = jumps.get(i);
            if (jump[1] != label) continue;
            code.setU2(jump[0] + 1, code.length() - jump[0]);
            jumps.remove(i);
        }
    }

    /** A full frame here: the verification types of the locals, in order, and of the stack. */
    void frame(List<Integer> locals, int... onStack) {
        int offset = code.length();
        frames.u1(FULL_FRAME).u2(lastFrame < 0 ? offset : offset - lastFrame - 1);
        lastFrame = offset;
        ++frameCount;
        frames.u2(locals.size());
        for (int type : locals) type(type);
        frames.u2(onStack.length);
        for (int type : onStack) type(type);
    }

    private void type(int type) {
        frames.u1(type & 0xFF);
        if ((type & 0xFF) == OBJECT) frames.u2(type >>> 8);
    }

    /** An instruction of one byte that changes the stack by `delta` slots. */
    void op(int opcode, int delta) {
        code.u1(opcode);
        grow(delta);
    }

    /** An int pushed in the fewest bytes; `pool` holds it where it needs a constant. */
    void push(int value, NewConstants pool) {
        if (value >= 0 && value <= 5) {
            code.u1(ICONST_0 + value);
        } else if (value >= Byte.MIN_VALUE && value <= Byte.MAX_VALUE) {
            code.u1(BIPUSH).u1(value);
        } else if (value >= Short.MIN_VALUE && value <= Short.MAX_VALUE) {
            code.u1(SIPUSH).u2(value);
        } else {
            code.u1(LDC_W).u2(pool.integer(value));
        }
        grow(1);
    }

    /** A constant of one slot (a string), always by a wide index: the prologue's size then depends on its count alone. */
    void ldc(int constant) {
        code.u1(LDC_W).u2(constant);
        grow(1);
    }

    /** A local's load or store of `slots` slots (`opcode` the load's), in its short form where it has one. */
    void local(int opcode, int slot, int slots, boolean store) {
        int op = store ? opcode + TO_STORE : opcode;
        if (slot <= 3) {
            // iload_0 ... aload_3 and istore_0 ... astore_3, four to each type, in the loads' order.
            code.u1((store ? ISTORE_0 : ILOAD_0) + (opcode - ILOAD) * 4 + slot);
        } else if (slot > 0xFF) {
            code.u1(WIDE).u1(op).u2(slot);
        } else {
            code.u1(op).u1(slot);
        }
        maxLocals = Math.max(maxLocals, slot + slots);
        grow(store ? -slots : slots);
    }

    /** A field, method or class instruction with its constant, changing the stack by `delta`. */
    void withConstant(int opcode, int constant, int delta) {
        code.u1(opcode).u2(constant);
        grow(delta);
    }

    /** A jump to a label placed later. */
    void jump(int opcode, int label, int delta) {
        jumps.add(new int[] {code.length(), label});
        code.u1(opcode).u2(0);
        grow(delta);
    }

    /** An entry of the exception table, after those added before it: its labels placed by the end. */
    void handler(int start, int end, int handler, int catchType) {
        handlers.add(new int[] {start, end, handler, catchType});
    }

    private void grow(int delta) {
        stack += delta;
        maxStack = Math.max(maxStack, stack);
    }

    /** The Code attribute, with its StackMapTable where it has frames (`stackMapTable` its name's constant). */
    void writeAttribute(Bytes out, int codeName, int stackMapTable) {
        Bytes code = code();
        int start = out.length();
        out.u2(codeName).u4(0).u2(maxStack).u2(maxLocals).u4(code.length()).bytes(code);
        out.u2(handlers.size());
        for (int[] h : handlers) out.u2(labels[h[0]]).u2(labels[h[1]]).u2(labels[h[2]]).u2(h[3]);
        if (frameCount == 0) {
            out.u2(0);
        } else {
            out.u2(1).u2(stackMapTable).u4(2 + frames.length()).u2(frameCount).bytes(frames);
        }
        out.setU4(start + 2, out.length() - start - 6);
    }

    /** The opcode that loads a value of the field type `descriptor`. */
    static int loadOf(String descriptor) {
        switch (descriptor.charAt(0)) {
            case 'J': return LLOAD;
            case 'F': return FLOAD;
            case 'D': return DLOAD;
            case 'L': case '[': return ALOAD;
            default: return ILOAD;
        }
    }

    /** The opcode that returns a value of the return type `descriptor` (or nothing, V). */
    static int returnOf(String descriptor) {
        if (descriptor.equals("V")) return RETURN;
        // ireturn, lreturn, freturn, dreturn, areturn lie in the loads' order.
        return IRETURN + loadOf(descriptor) - ILOAD;
    }

    /** The slots a value of a field type takes, or 0 for V. */
    static int slots(String descriptor) {
        char c = descriptor.charAt(0);
        return c == 'V' ? 0 : c == 'J' || c == 'D' ? 2 : 1;
    }

    /** The field types of a method descriptor's arguments, in order. */
    static List<String> arguments(String methodDescriptor) {
        List<String> arguments = new ArrayList<>();
        int at = 1;
        while (methodDescriptor.charAt(at) != ')') {
            int start = at;
            while (methodDescriptor.charAt(at) == '[') ++at;
            at = methodDescriptor.charAt(at) == 'L' ? methodDescriptor.indexOf(';', at) + 1 : at + 1;
            arguments.add(methodDescriptor.substring(start, at));
        }
        return arguments;
    }

    /** A method descriptor's return type. */
    static String returned(String methodDescriptor) {
        return methodDescriptor.substring(methodDescriptor.indexOf(')') + 1);
    }

    /** The stack change of an invocation: its result, less its arguments and, but for a static one, its receiver. */
    static int invokeDelta(String methodDescriptor, boolean isStatic) {
        int delta = slots(returned(methodDescriptor)) - (isStatic ? 0 : 1);
        for (String argument : arguments(methodDescriptor)) delta -= slots(argument);
        return delta;
    }
}
