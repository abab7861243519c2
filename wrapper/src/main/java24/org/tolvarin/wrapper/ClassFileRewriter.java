package org.tolvarin.wrapper;

import java.lang.classfile.AccessFlags;
import java.lang.classfile.ClassBuilder;
import java.lang.classfile.ClassElement;
import java.lang.classfile.ClassFile;
import java.lang.classfile.Attributes;
import java.lang.classfile.ClassModel;
import java.lang.classfile.ClassTransform;
import java.lang.classfile.CodeBuilder;
import java.lang.classfile.CodeElement;
import java.lang.classfile.CodeTransform;
import java.lang.classfile.MethodModel;
import java.lang.classfile.MethodTransform;
import java.lang.classfile.TypeKind;
import java.lang.classfile.Label;
import java.lang.classfile.attribute.ConstantValueAttribute;
import java.lang.classfile.attribute.ExceptionsAttribute;
import java.lang.classfile.attribute.SignatureAttribute;
import java.lang.classfile.attribute.StackMapFrameInfo;
import java.lang.classfile.attribute.StackMapFrameInfo.ObjectVerificationTypeInfo;
import java.lang.classfile.attribute.StackMapFrameInfo.SimpleVerificationTypeInfo;
import java.lang.classfile.attribute.StackMapFrameInfo.VerificationTypeInfo;
import java.lang.classfile.attribute.StackMapTableAttribute;
import java.lang.constant.ClassDesc;
import java.lang.constant.ConstantDescs;
import java.lang.constant.MethodTypeDesc;
import java.lang.reflect.AccessFlag;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Optional;
import java.util.Set;

/**
 * NativeWrapper's rewriting on Java 24 and later, with the JDK's class-file
 * API, which reads every class file version its JDK runs; {@link Rewriter}
 * picks it there. The same rewritten code as the ASM rewriter's on Java 17
 * to 23: each native {@code m} becomes
 * {@code zorvek_lumtrax_m}; one {@code private static final LongAdder[]},
 * a counter per wrapped method, which the static initializer takes from the
 * hook in one call; a non-native {@code m} that increments its counter and
 * calls the renamed native, an UnsatisfiedLinkError going through the hook; the original's
 * serialVersionUID where the class declares none; with --jfr, the Flight
 * Recorder event around the call where the VM has JFR.
 */
final class ClassFileRewriter implements Rewriter.Part {
    private static final ClassDesc ADDER = ClassDesc.of("java.util.concurrent.atomic.LongAdder");
    private static final ClassDesc UNBOUND = ClassDesc.of("java.lang.UnsatisfiedLinkError");

    private ClassFileRewriter() {}

    static {
        Rewriter.register(new ClassFileRewriter());
    }

    private static final ClassFile FILES = ClassFile.of(ClassFile.StackMapsOption.DROP_STACK_MAPS);

    /** The newest class file major version that this JDK's reader reads. */
    @Override
    public int newestMajor() {
        return ClassFile.latestMajorVersion();
    }

    /**
     * Returns the class rewritten, or the same bytes when it has no native
     * method to wrap. It needs no other class: the stack map frames are
     * never computed from the class hierarchy. The methods it does not touch
     * keep theirs, the static initializer keeps its own (the counters' code
     * put before it leaves no value and no local behind), and the wrappers
     * get the few frames they need from the tool itself.
     */
    @Override
    public byte[] rewrite(byte[] classFile, Wrap wrap, int[] wrapped) {
        ClassFile files = FILES;
        ClassModel model = files.parse(classFile);
        ClassDesc owner = model.thisClass().asSymbol();
        List<MethodModel> natives = new ArrayList<>();
        for (MethodModel m : model.methods()) {
            if (wrap.wraps(m.flags().flagsMask(), m.methodName().stringValue(), m.methodType().stringValue())) {
                natives.add(m);
            }
        }
        if (natives.isEmpty()) return classFile;
        boolean frames = model.majorVersion() >= ClassFile.JAVA_6_VERSION;
        byte[] rewritten = files.transformClass(model, new Wrapping(owner, natives, wrap, frames));
        wrapped[0] += natives.size();
        return rewritten;
    }

    /** Renames the natives, sets up their counters and adds their wrappers at the end. */
    private static final class Wrapping implements ClassTransform {
        private final ClassDesc owner;
        private final List<MethodModel> natives;
        private final Wrap wrap;
        private final ClassDesc hook;
        private final boolean frames;
        private final Set<String> renamed = new HashSet<>();  // name + descriptor of each native
        private boolean hasInitializer;

        Wrapping(ClassDesc owner, List<MethodModel> natives, Wrap wrap, boolean frames) {
            this.owner = owner;
            this.natives = natives;
            this.wrap = wrap;
            this.hook = ClassDesc.ofInternalName(wrap.hook());
            this.frames = frames;
            for (MethodModel n : natives) renamed.add(n.methodName().stringValue() + n.methodType().stringValue());
        }

        @Override
        public void accept(ClassBuilder builder, ClassElement element) {
            if (element instanceof MethodModel method && method.methodName().equalsString("<clinit>")) {
                hasInitializer = true;
                // Its frames as they were: their labels move with the code after the counters'.
                Optional<StackMapTableAttribute> own = method.code()
                    .flatMap(code -> code.findAttribute(Attributes.stackMapTable()));
                builder.transformMethod(method, MethodTransform.transformingCode(new CodeTransform() {
                    @Override
                    public void atStart(CodeBuilder code) {
                        initializeCounters(code);
                    }

                    @Override
                    public void atEnd(CodeBuilder code) {
                        own.ifPresent(code::with);
                    }

                    @Override
                    public void accept(CodeBuilder code, CodeElement codeElement) {
                        code.with(codeElement);
                    }
                }));
            } else if (element instanceof MethodModel method
                       && renamed.contains(method.methodName().stringValue() + method.methodType().stringValue())) {
                builder.withMethod(NativeWrapper.PREFIX + method.methodName().stringValue(), method.methodTypeSymbol(),
                                   method.flags().flagsMask(), renamed -> method.forEach(renamed::with));
            } else {
                builder.with(element);
            }
        }

        @Override
        public void atEnd(ClassBuilder builder) {
            if (wrap.serialVersionUid() != null) {
                builder.withField("serialVersionUID", ConstantDescs.CD_long, field -> field
                    .withFlags(ClassFile.ACC_PRIVATE | ClassFile.ACC_STATIC | ClassFile.ACC_FINAL)
                    .with(ConstantValueAttribute.of(wrap.serialVersionUid())));
            }
            builder.withField(wrap.counter(), ADDER.arrayType(),
                              ClassFile.ACC_PRIVATE | ClassFile.ACC_STATIC | ClassFile.ACC_FINAL | ClassFile.ACC_SYNTHETIC);
            if (wrap.event() != null) {
                builder.withField(wrap.recording(), ConstantDescs.CD_boolean,
                                  ClassFile.ACC_PRIVATE | ClassFile.ACC_STATIC | ClassFile.ACC_FINAL | ClassFile.ACC_SYNTHETIC);
            }
            if (!hasInitializer) {
                builder.withMethodBody(ConstantDescs.CLASS_INIT_NAME, ConstantDescs.MTD_void, ClassFile.ACC_STATIC, code -> {
                    initializeCounters(code);
                    code.return_();
                });
            }
            for (int i = 0; i < natives.size(); ++i) wrap(builder, natives.get(i), i);
        }

        /** Code at the start of the static initializer: each counter from the hook. */
        private void initializeCounters(CodeBuilder code) {
            if (wrap.event() != null) {
                code.invokestatic(hook, "jfr", MethodTypeDesc.of(ConstantDescs.CD_boolean));
                code.putstatic(owner, wrap.recording(), ConstantDescs.CD_boolean);
            }
            StringBuilder methods = new StringBuilder();
            for (MethodModel n : natives) {
                methods.append(methods.length() == 0 ? "" : "\n").append(n.methodName().stringValue())
                       .append(n.methodType().stringValue());
            }
            code.ldc(wrap.jar());
            code.ldc(binaryName());
            List<String> pieces = ClassFiles.constantPieces(methods.toString());
            code.ldc(pieces.get(0));
            for (String piece : pieces.subList(1, pieces.size())) {
                code.ldc(piece);
                code.invokevirtual(ConstantDescs.CD_String, "concat",
                                   MethodTypeDesc.of(ConstantDescs.CD_String, ConstantDescs.CD_String));
            }
            code.invokestatic(hook, "counters", MethodTypeDesc.of(ADDER.arrayType(), ConstantDescs.CD_String,
                                                                  ConstantDescs.CD_String, ConstantDescs.CD_String));
            code.putstatic(owner, wrap.counter(), ADDER.arrayType());
        }

        private String binaryName() {
            String descriptor = owner.descriptorString();
            return descriptor.substring(1, descriptor.length() - 1).replace('/', '.');
        }

        private void wrap(ClassBuilder builder, MethodModel n, int index) {
            AccessFlags flags = n.flags();
            boolean isStatic = flags.has(AccessFlag.STATIC);
            MethodTypeDesc type = n.methodTypeSymbol();
            builder.withMethod(n.methodName().stringValue(), type, flags.flagsMask() & ~ClassFile.ACC_NATIVE, method -> {
                // The native's own attributes that describe the method, not its code.
                n.forEach(element -> {
                    if (element instanceof ExceptionsAttribute
                        || element instanceof SignatureAttribute) {
                        method.with(element);
                    }
                });
                method.withCode(code -> {
                    List<VerificationTypeInfo> locals = new ArrayList<>();
                    if (!isStatic) locals.add(ObjectVerificationTypeInfo.of(owner));
                    for (ClassDesc parameter : type.parameterList()) locals.add(verificationType(parameter));
                    List<StackMapFrameInfo> joins = new ArrayList<>();
                    code.getstatic(owner, wrap.counter(), ADDER.arrayType());
                    code.loadConstant(index);
                    code.aaload();
                    code.invokevirtual(ADDER, "increment", ConstantDescs.MTD_void);
                    TypeKind returned = TypeKind.from(type.returnType());
                    Label handler = code.newLabel(), recorded = code.newLabel();
                    if (wrap.event() != null) {
                        code.getstatic(owner, wrap.recording(), ConstantDescs.CD_boolean);
                        code.ifne(recorded);
                    }
                    call(code, n, isStatic, flags, type, handler);
                    code.return_(returned);
                    if (wrap.event() != null) {
                        // The event around the call: begun, ended, committed when it
                        // took at least the threshold (shouldCommit), with the method.
                        ClassDesc event = ClassDesc.ofInternalName(wrap.event());
                        code.labelBinding(recorded);
                        joins.add(StackMapFrameInfo.of(recorded, locals, List.of()));
                        int eventSlot = code.allocateLocal(TypeKind.REFERENCE);
                        int resultSlot = returned == TypeKind.VOID ? -1 : code.allocateLocal(returned);
                        code.new_(event).dup().invokespecial(event, ConstantDescs.INIT_NAME, ConstantDescs.MTD_void);
                        code.astore(eventSlot);
                        code.aload(eventSlot).invokevirtual(event, "begin", ConstantDescs.MTD_void);
                        call(code, n, isStatic, flags, type, handler);
                        if (resultSlot >= 0) code.storeLocal(returned, resultSlot);
                        code.aload(eventSlot).invokevirtual(event, "end", ConstantDescs.MTD_void);
                        code.aload(eventSlot).invokevirtual(event, "shouldCommit", MethodTypeDesc.of(ConstantDescs.CD_boolean));
                        Label done = code.newLabel();
                        code.ifeq(done);
                        String[][] fields = {{"nativeClass", binaryName()}, {"methodName", n.methodName().stringValue()},
                                             {"descriptor", n.methodType().stringValue()}};
                        for (String[] field : fields) {
                            code.aload(eventSlot).ldc(field[1]).putfield(event, field[0], ConstantDescs.CD_String);
                        }
                        code.aload(eventSlot).invokevirtual(event, "commit", ConstantDescs.MTD_void);
                        code.labelBinding(done);
                        List<VerificationTypeInfo> after = new ArrayList<>(locals);
                        after.add(ObjectVerificationTypeInfo.of(event));
                        if (resultSlot >= 0) after.add(verificationType(type.returnType()));
                        joins.add(StackMapFrameInfo.of(done, after, List.of()));
                        if (resultSlot >= 0) code.loadLocal(returned, resultSlot);
                        code.return_(returned);
                    }
                    code.labelBinding(handler);
                    joins.add(StackMapFrameInfo.of(handler, locals, List.of(ObjectVerificationTypeInfo.of(UNBOUND))));
                    code.ldc(wrap.jar());
                    code.ldc(binaryName());
                    code.loadConstant(index);
                    code.invokestatic(hook, "unbound", MethodTypeDesc.of(UNBOUND, UNBOUND, ConstantDescs.CD_String,
                                                                         ConstantDescs.CD_String, ConstantDescs.CD_int));
                    code.athrow();
                    if (frames) code.with(StackMapTableAttribute.of(joins));
                });
            });
        }

        /** A value's type in a stack map frame: one entry for every type, long and double too. */
        private static VerificationTypeInfo verificationType(ClassDesc type) {
            return switch (TypeKind.from(type)) {
                case BOOLEAN, BYTE, CHAR, SHORT, INT -> SimpleVerificationTypeInfo.INTEGER;
                case FLOAT -> SimpleVerificationTypeInfo.FLOAT;
                case LONG -> SimpleVerificationTypeInfo.LONG;
                case DOUBLE -> SimpleVerificationTypeInfo.DOUBLE;
                default -> ObjectVerificationTypeInfo.of(type);
            };
        }

        /** The call of the renamed native with the wrapper's arguments, an UnsatisfiedLinkError to `handler`. */
        private void call(CodeBuilder code, MethodModel n, boolean isStatic, AccessFlags flags, MethodTypeDesc type,
                          Label handler) {
            Label start = code.newLabel(), end = code.newLabel();
            code.exceptionCatch(start, end, handler, UNBOUND);
            code.labelBinding(start);
            int slot = 0;
            if (!isStatic) code.aload(slot++);
            for (ClassDesc parameter : type.parameterList()) {
                TypeKind kind = TypeKind.from(parameter);
                code.loadLocal(kind, slot);
                slot += kind.slotSize();
            }
            String name = NativeWrapper.PREFIX + n.methodName().stringValue();
            // An interface has no native methods (JVMS 4.6), so the owner is a class.
            if (isStatic) {
                code.invokestatic(owner, name, type);
            } else if (flags.has(AccessFlag.PRIVATE)) {
                code.invokespecial(owner, name, type);
            } else {
                code.invokevirtual(owner, name, type);
            }
            code.labelBinding(end);
        }
    }
}
