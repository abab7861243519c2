package org.tolvarin.wrapper.rewrite;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;

import org.objectweb.asm.AnnotationVisitor;
import org.objectweb.asm.Attribute;
import org.objectweb.asm.ClassReader;
import org.objectweb.asm.ClassVisitor;
import org.objectweb.asm.FieldVisitor;
import org.objectweb.asm.Handle;
import org.objectweb.asm.Label;
import org.objectweb.asm.MethodVisitor;
import org.objectweb.asm.Opcodes;
import org.objectweb.asm.TypePath;

/**
 * A class file as ASM reads it, member by member, in symbols: each method's
 * declaration and its code, event by event (instructions, labels, line
 * numbers, frames expanded, handlers, local variables, type annotations),
 * each label by the order it first comes in. Two class files whose traces
 * are equal have the same members and code, whatever their constant pools
 * and instruction encodings; a table whose offsets are off puts its entry
 * at another place of the trace.
 */
final class CodeTrace {
    private CodeTrace() {}

    /** Each field and method of a class, by name and descriptor, as its lines. */
    static Map<String, List<String>> of(byte[] classFile) {
        Map<String, List<String>> members = new TreeMap<>();
        new ClassReader(classFile).accept(new ClassVisitor(Opcodes.ASM9) {
            @Override
            public FieldVisitor visitField(int access, String name, String descriptor, String signature, Object value) {
                members.put("field " + name + descriptor,
                            List.of("access " + access + " signature " + signature + " value " + value));
                return null;
            }

            @Override
            public MethodVisitor visitMethod(int access, String name, String descriptor, String signature,
                                             String[] exceptions) {
                List<String> lines = new ArrayList<>();
                lines.add("access " + access + " signature " + signature + " exceptions "
                          + (exceptions == null ? null : Arrays.asList(exceptions)));
                members.put("method " + name + descriptor, lines);
                return new Lines(lines);
            }
        }, ClassReader.EXPAND_FRAMES);
        return members;
    }

    /** A method's lines, labels named by the order they come in. */
    private static final class Lines extends MethodVisitor {
        private final List<String> lines;
        private final Map<Label, Integer> labels = new IdentityHashMap<>();

        Lines(List<String> lines) {
            super(Opcodes.ASM9);
            this.lines = lines;
        }

        private String name(Label label) {
            return "L" + labels.computeIfAbsent(label, l -> labels.size());
        }

        private String names(Label[] labels) {
            List<String> named = new ArrayList<>();
            for (Label label : labels) named.add(name(label));
            return named.toString();
        }

        private Object value(Object value) {
            return value instanceof Label label ? name(label) : value instanceof Handle || value == null ? value
                 : value + " (" + value.getClass().getSimpleName() + ")";
        }

        private List<Object> values(int count, Object[] values) {
            List<Object> shown = new ArrayList<>();
            for (int i = 0; i < count; ++i) shown.add(value(values[i]));
            return shown;
        }

        private void add(Object... parts) {
            StringBuilder line = new StringBuilder();
            for (Object part : parts) line.append(line.length() == 0 ? "" : " ").append(part);
            lines.add(line.toString());
        }

        private AnnotationVisitor annotation(String what) {
            return new AnnotationVisitor(Opcodes.ASM9) {
                @Override
                public void visit(String name, Object value) {
                    add(what, name, value(value));
                }

                @Override
                public void visitEnum(String name, String descriptor, String value) {
                    add(what, name, descriptor, value);
                }

                @Override
                public AnnotationVisitor visitAnnotation(String name, String descriptor) {
                    add(what, name, descriptor);
                    return annotation(what + "." + name);
                }

                @Override
                public AnnotationVisitor visitArray(String name) {
                    add(what, name, "[]");
                    return annotation(what + "." + name);
                }
            };
        }

        @Override
        public void visitParameter(String name, int access) {
            add("parameter", name, access);
        }

        @Override
        public AnnotationVisitor visitAnnotation(String descriptor, boolean visible) {
            add("annotation", descriptor, visible);
            return annotation("  value");
        }

        @Override
        public AnnotationVisitor visitTypeAnnotation(int typeRef, TypePath typePath, String descriptor, boolean visible) {
            add("type annotation", typeRef, typePath, descriptor, visible);
            return annotation("  value");
        }

        @Override
        public void visitAnnotableParameterCount(int parameterCount, boolean visible) {
            add("annotable parameters", parameterCount, visible);
        }

        @Override
        public AnnotationVisitor visitParameterAnnotation(int parameter, String descriptor, boolean visible) {
            add("parameter annotation", parameter, descriptor, visible);
            return annotation("  value");
        }

        @Override
        public void visitAttribute(Attribute attribute) {
            add("attribute", attribute.type);
        }

        @Override
        public void visitFrame(int type, int numLocal, Object[] local, int numStack, Object[] stack) {
            add("frame", type, values(numLocal, local), values(numStack, stack));
        }

        @Override
        public void visitInsn(int opcode) {
            add(opcode);
        }

        @Override
        public void visitIntInsn(int opcode, int operand) {
            add(opcode, operand);
        }

        @Override
        public void visitVarInsn(int opcode, int varIndex) {
            add(opcode, varIndex);
        }

        @Override
        public void visitTypeInsn(int opcode, String type) {
            add(opcode, type);
        }

        @Override
        public void visitFieldInsn(int opcode, String owner, String name, String descriptor) {
            add(opcode, owner, name, descriptor);
        }

        @Override
        public void visitMethodInsn(int opcode, String owner, String name, String descriptor, boolean isInterface) {
            add(opcode, owner, name, descriptor, isInterface);
        }

        @Override
        public void visitInvokeDynamicInsn(String name, String descriptor, Handle handle, Object... arguments) {
            add("indy", name, descriptor, handle, Arrays.asList(arguments));
        }

        @Override
        public void visitJumpInsn(int opcode, Label label) {
            add(opcode, name(label));
        }

        @Override
        public void visitLabel(Label label) {
            add("label", name(label));
        }

        @Override
        public void visitLdcInsn(Object value) {
            add("ldc", value(value));
        }

        @Override
        public void visitIincInsn(int varIndex, int increment) {
            add("iinc", varIndex, increment);
        }

        @Override
        public void visitTableSwitchInsn(int min, int max, Label dflt, Label... labels) {
            add("tableswitch", min, max, name(dflt), names(labels));
        }

        @Override
        public void visitLookupSwitchInsn(Label dflt, int[] keys, Label[] labels) {
            add("lookupswitch", name(dflt), Arrays.toString(keys), names(labels));
        }

        @Override
        public void visitMultiANewArrayInsn(String descriptor, int numDimensions) {
            add("multianewarray", descriptor, numDimensions);
        }

        @Override
        public AnnotationVisitor visitInsnAnnotation(int typeRef, TypePath typePath, String descriptor, boolean visible) {
            add("instruction annotation", typeRef, typePath, descriptor, visible);
            return annotation("  value");
        }

        @Override
        public void visitTryCatchBlock(Label start, Label end, Label handler, String type) {
            add("try", name(start), name(end), name(handler), type);
        }

        @Override
        public AnnotationVisitor visitTryCatchAnnotation(int typeRef, TypePath typePath, String descriptor,
                                                         boolean visible) {
            add("catch annotation", typeRef, typePath, descriptor, visible);
            return annotation("  value");
        }

        @Override
        public void visitLocalVariable(String name, String descriptor, String signature, Label start, Label end,
                                       int index) {
            add("local", name, descriptor, signature, name(start), name(end), index);
        }

        @Override
        public AnnotationVisitor visitLocalVariableAnnotation(int typeRef, TypePath typePath, Label[] start, Label[] end,
                                                              int[] index, String descriptor, boolean visible) {
            add("local annotation", typeRef, typePath, names(start), names(end), Arrays.toString(index), descriptor,
                visible);
            return annotation("  value");
        }

        @Override
        public void visitLineNumber(int line, Label start) {
            add("line", line, name(start));
        }

        @Override
        public void visitMaxs(int maxStack, int maxLocals) {
            add("maxs", maxStack, maxLocals);
        }
    }
}
