package org.tolvarin.wrapper.rewrite;

import java.lang.classfile.AccessFlags;
import java.lang.classfile.Annotation;
import java.lang.classfile.Attributes;
import java.lang.classfile.ClassBuilder;
import java.lang.classfile.ClassElement;
import java.lang.classfile.ClassFile;
import java.lang.classfile.ClassModel;
import java.lang.classfile.ClassTransform;
import java.lang.classfile.CodeBuilder;
import java.lang.classfile.CodeElement;
import java.lang.classfile.CodeTransform;
import java.lang.classfile.Label;
import java.lang.classfile.MethodBuilder;
import java.lang.classfile.MethodElement;
import java.lang.classfile.MethodModel;
import java.lang.classfile.MethodTransform;
import java.lang.classfile.TypeKind;
import java.lang.classfile.attribute.ConstantValueAttribute;
import java.lang.classfile.attribute.RuntimeVisibleAnnotationsAttribute;
import java.lang.classfile.attribute.StackMapFrameInfo.ObjectVerificationTypeInfo;
import java.lang.classfile.attribute.StackMapFrameInfo.SimpleVerificationTypeInfo;
import java.lang.classfile.attribute.StackMapFrameInfo.VerificationTypeInfo;
import java.lang.classfile.attribute.StackMapFrameInfo;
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

import org.tolvarin.wrapper.classfile.ClassFileVersion;
import org.tolvarin.wrapper.classfile.ClassInfo;
import org.tolvarin.wrapper.classfile.ConstantPool;

/**
 * The rewriter on the JDK's class-file API, on Java 24 and later, which reads
 * every class file version its JDK runs; {@link Rewriters} picks it there and
 * says what it writes. Cut as {@link AsmRewriter} is, so that the two read
 * side by side: find the natives, rename them, put the counters' set-up at
 * the start of the static initializer, add the fields and a wrapper per
 * native (count, call, or record and call, and hand an unbound native to
 * the hook).
 */
final class ClassFileRewriter implements Rewriter {
    private static final ClassDesc UNBOUND_ERROR = ClassDesc.ofInternalName(Protocol.UNBOUND_ERROR);
    private static final ClassDesc THROWN = ClassDesc.ofInternalName(Protocol.THROWN);
    private static final MethodTypeDesc JFR = MethodTypeDesc.ofDescriptor(Protocol.JFR_DESCRIPTOR);
    private static final ClassDesc CLOCK = ClassDesc.ofInternalName(Protocol.CLOCK);
    private static final MethodTypeDesc CLOCK_READ = MethodTypeDesc.ofDescriptor(Protocol.CLOCK_READ_DESCRIPTOR);
    private static final ClassDesc RECORDING = ClassDesc.ofDescriptor(Protocol.RECORDING_TYPE);
    private static final ClassDesc JOIN_OWNER = ClassDesc.ofInternalName(Protocol.JOIN_OWNER);
    private static final MethodTypeDesc JOIN = MethodTypeDesc.ofDescriptor(Protocol.JOIN_DESCRIPTOR);
    private static final MethodTypeDesc EVENT_NEW = MethodTypeDesc.ofDescriptor(Protocol.EVENT_NEW_DESCRIPTOR);
    private static final MethodTypeDesc EVENT_STEP = MethodTypeDesc.ofDescriptor(Protocol.EVENT_STEP_DESCRIPTOR);
    private static final MethodTypeDesc EVENT_SHOULD_COMMIT =
        MethodTypeDesc.ofDescriptor(Protocol.EVENT_SHOULD_COMMIT_DESCRIPTOR);
    private static final ClassDesc EVENT_FIELD = ClassDesc.ofDescriptor(Protocol.EVENT_FIELD_TYPE);

    private ClassFileRewriter() {}

    static {
        Rewriters.register(new ClassFileRewriter());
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
    public Rewritten rewrite(byte[] classFile, ClassInfo info, WrapPlan plan) {
        ClassModel model = FILES.parse(classFile);
        List<MethodModel> natives = new ArrayList<>();
        for (MethodModel m : model.methods()) {
            if (plan.wraps(m.flags().flagsMask(), m.methodName().stringValue(), m.methodType().stringValue())) {
                natives.add(m);
            }
        }
        if (natives.isEmpty()) return new Rewritten(classFile, 0);
        boolean frames = model.majorVersion() >= ClassFileVersion.JAVA_6;
        byte[] rewritten = FILES.transformClass(model, new Wrapping(model.thisClass().asSymbol(), natives, plan, frames));
        return new Rewritten(rewritten, natives.size());
    }

    /**
     * Renames each native method, gives the class its counters (a static
     * final array that the static initializer gets from the hook, once) and
     * adds each native's wrapper at the end of the class. The wrapper's call
     * path is one atomic add into its thread's slot: no lock, no allocation,
     * no lookup.
     */
    private static final class Wrapping implements ClassTransform {
        private final ClassDesc owner;
        private final List<MethodModel> natives;
        private final WrapPlan plan;
        private final ClassDesc hook;
        /** The counters' type, and the hook's methods that take them, as the kind of hook has them. */
        private final HookKind kind;
        private final ClassDesc countersType;
        private final MethodTypeDesc counters, count, unbound, add;
        private final boolean frames;
        private final Set<String> renamed = new HashSet<>();  // name + descriptor of each native
        private boolean hasInitializer;

        Wrapping(ClassDesc owner, List<MethodModel> natives, WrapPlan plan, boolean frames) {
            this.owner = owner;
            this.natives = natives;
            this.plan = plan;
            this.hook = ClassDesc.ofInternalName(plan.hook().name());
            this.kind = plan.hookKind();
            this.countersType = ClassDesc.ofDescriptor(kind.countersType());
            this.counters = MethodTypeDesc.ofDescriptor(kind.countersDescriptor());
            this.count = MethodTypeDesc.ofDescriptor(kind.countDescriptor());
            this.unbound = MethodTypeDesc.ofDescriptor(kind.unboundDescriptor());
            this.add = kind.addDescriptor() == null ? null : MethodTypeDesc.ofDescriptor(kind.addDescriptor());
            this.frames = frames;
            for (MethodModel n : natives) renamed.add(n.methodName().stringValue() + n.methodType().stringValue());
        }

        @Override
        public void accept(ClassBuilder builder, ClassElement element) {
            if (element instanceof MethodModel method && method.methodName().equalsString("<clinit>")) {
                hasInitializer = true;
                transformInitializer(builder, method);
            } else if (element instanceof MethodModel method
                       && renamed.contains(method.methodName().stringValue() + method.methodType().stringValue())) {
                builder.withMethod(Protocol.PREFIX + method.methodName().stringValue(), method.methodTypeSymbol(),
                                   WrapPlan.renamedAccess(method.flags().flagsMask()), renamed -> renamedNative(renamed, method));
            } else {
                builder.with(element);
            }
        }

        /**
         * A renamed native as it was but for its flags (given to withMethod); in a JDK image also marked to
         * leave stack traces, its wrapper in its place.
         */
        private void renamedNative(MethodBuilder renamed, MethodModel method) {
            if (!kind.hidesRenamedNatives()) {
                keepDeclaration(renamed, method);
                return;
            }
            List<Annotation> marks = new ArrayList<>();
            for (MethodElement element : method) {
                if (element instanceof RuntimeVisibleAnnotationsAttribute own) {
                    marks.addAll(own.annotations());
                } else if (!(element instanceof AccessFlags)) {
                    renamed.with(element);
                }
            }
            marks.add(Annotation.of(ClassDesc.ofDescriptor(Protocol.JDK_HIDDEN)));
            renamed.with(RuntimeVisibleAnnotationsAttribute.of(marks));
        }

        /** The static initializer with the counters' set-up first, and its own frames as they were. */
        private void transformInitializer(ClassBuilder builder, MethodModel method) {
            // Their labels move with the code after the counters'.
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
        }

        @Override
        public void atEnd(ClassBuilder builder) {
            addFields(builder);
            if (!hasInitializer) {
                builder.withMethodBody(ConstantDescs.CLASS_INIT_NAME, ConstantDescs.MTD_void, ClassFile.ACC_STATIC, code -> {
                    initializeCounters(code);
                    code.return_();
                });
            }
            for (int i = 0; i < natives.size(); ++i) wrap(builder, natives.get(i), i);
        }

        /** The original's serialVersionUID where it declares none, the counters, whether to record. */
        private void addFields(ClassBuilder builder) {
            final int constant = ClassFile.ACC_PRIVATE | ClassFile.ACC_STATIC | ClassFile.ACC_FINAL;
            if (plan.serialVersionUid() != null) {
                builder.withField(Protocol.SERIAL_VERSION_UID, ClassDesc.ofDescriptor(Protocol.SERIAL_VERSION_UID_TYPE), field -> field
                    .withFlags(constant).with(ConstantValueAttribute.of(plan.serialVersionUid())));
            }
            builder.withField(plan.counter(), countersType, constant | ClassFile.ACC_SYNTHETIC);
            if (plan.event() != null) {
                builder.withField(plan.recording(), RECORDING, constant | ClassFile.ACC_SYNTHETIC);
            }
        }

        /** Code at the start of the static initializer: each counter, and whether to record, from the hook. */
        private void initializeCounters(CodeBuilder code) {
            if (plan.event() != null) {
                code.invokestatic(hook, Protocol.JFR, JFR);
                code.putstatic(owner, plan.recording(), RECORDING);
            }
            List<String> names = new ArrayList<>(), descriptors = new ArrayList<>();
            for (MethodModel n : natives) {
                names.add(n.methodName().stringValue());
                descriptors.add(n.methodType().stringValue());
            }
            code.ldc(plan.origin());
            code.ldc(binaryName());
            code.ldc(plan.fingerprint());
            List<String> pieces = ConstantPool.pieces(WrapPlan.methodList(names, descriptors));
            code.ldc(pieces.get(0));
            for (String piece : pieces.subList(1, pieces.size())) {
                code.ldc(piece);
                code.invokevirtual(JOIN_OWNER, Protocol.JOIN, JOIN);
            }
            if (kind.takesNativesCount()) code.loadConstant(natives.size());
            code.invokestatic(hook, plan.timed() ? Protocol.TIMED_COUNTERS : Protocol.COUNTERS, counters);
            code.putstatic(owner, plan.counter(), countersType);
        }

        private String binaryName() {
            String descriptor = owner.descriptorString();
            return descriptor.substring(1, descriptor.length() - 1).replace('/', '.');
        }

        /** The wrapper of a native: count, then call it, or record and call it; an unbound native to the hook. */
        private void wrap(ClassBuilder builder, MethodModel n, int index) {
            MethodTypeDesc type = n.methodTypeSymbol();
            int flags = n.flags().flagsMask() & ~ClassFile.ACC_NATIVE;
            builder.withMethod(n.methodName().stringValue(), type, flags, method -> {
                keepDeclaration(method, n);
                method.withCode(code -> {
                    List<VerificationTypeInfo> locals = arguments(n);
                    List<StackMapFrameInfo> joins = new ArrayList<>();
                    count(code, index);
                    int start = plan.timed() ? code.allocateLocal(TypeKind.LONG) : -1;
                    Label handler = code.newLabel(), thrown = code.newLabel(), recorded = code.newLabel();
                    if (plan.event() != null) {
                        code.getstatic(owner, plan.recording(), RECORDING);
                        code.ifne(recorded);
                    }
                    call(code, n, handler, thrown, start);
                    addTime(code, index, start);
                    code.return_(TypeKind.from(type.returnType()));
                    if (plan.event() != null) recordedCall(code, n, index, start, locals, joins, recorded, handler, thrown);
                    // Without an event the handler's frame has the method's first locals (a
                    // start time left out: the handler does not read it), one byte of frame.
                    unbound(code, plan.event() != null ? timed(locals) : locals, joins, index, handler);
                    thrown(code, index, start, timed(locals), joins, thrown);
                    if (frames) code.with(StackMapTableAttribute.of(joins));
                });
            });
        }

        /** The native's declaration (a native has no code): its attributes, annotations and parameters included. */
        private static void keepDeclaration(MethodBuilder method, MethodModel n) {
            n.forEach(element -> {
                if (!(element instanceof AccessFlags)) method.with(element);
            });
        }

        /** Counts the call: the hook adds one to the native's counter in the thread's slot. */
        private void count(CodeBuilder code, int index) {
            code.getstatic(owner, plan.counter(), countersType);
            code.loadConstant(index);
            code.invokestatic(hook, Protocol.COUNT, count);
        }

        /** The locals once the native is called: with time, its start's too. */
        private List<VerificationTypeInfo> timed(List<VerificationTypeInfo> locals) {
            List<VerificationTypeInfo> more = new ArrayList<>(locals);
            if (plan.timed()) more.add(SimpleVerificationTypeInfo.LONG);
            return more;
        }

        /** With time: adds the time since `start` (its local) to the native's time counter, under its result. */
        private void addTime(CodeBuilder code, int index, int start) {
            if (!plan.timed()) return;
            code.getstatic(owner, plan.counter(), countersType);
            code.loadConstant(natives.size() + index);
            code.invokestatic(CLOCK, Protocol.CLOCK_READ, CLOCK_READ).lload(start).lsub();
            code.invokestatic(hook, Protocol.ADD, add);
        }

        /** The wrapper's locals as a stack map frame has them: this, then the arguments. */
        private List<VerificationTypeInfo> arguments(MethodModel n) {
            List<VerificationTypeInfo> locals = new ArrayList<>();
            if (!n.flags().has(AccessFlag.STATIC)) locals.add(ObjectVerificationTypeInfo.of(owner));
            for (ClassDesc parameter : n.methodTypeSymbol().parameterList()) locals.add(verificationType(parameter));
            return locals;
        }

        /**
         * The event around the call: begun, ended, committed when it took at
         * least the threshold (shouldCommit), with the method.
         */
        private void recordedCall(CodeBuilder code, MethodModel n, int index, int start, List<VerificationTypeInfo> locals,
                                  List<StackMapFrameInfo> joins, Label recorded, Label handler, Label thrown) {
            MethodTypeDesc type = n.methodTypeSymbol();
            TypeKind returned = TypeKind.from(type.returnType());
            ClassDesc event = ClassDesc.ofInternalName(plan.event());
            code.labelBinding(recorded);
            joins.add(StackMapFrameInfo.of(recorded, locals, List.of()));
            int eventSlot = code.allocateLocal(TypeKind.REFERENCE);
            int resultSlot = returned == TypeKind.VOID ? -1 : code.allocateLocal(returned);
            code.new_(event).dup().invokespecial(event, ConstantDescs.INIT_NAME, EVENT_NEW);
            code.astore(eventSlot);
            code.aload(eventSlot).invokevirtual(event, Protocol.EVENT_BEGIN, EVENT_STEP);
            call(code, n, handler, thrown, start);
            addTime(code, index, start);
            if (resultSlot >= 0) code.storeLocal(returned, resultSlot);
            code.aload(eventSlot).invokevirtual(event, Protocol.EVENT_END, EVENT_STEP);
            code.aload(eventSlot).invokevirtual(event, Protocol.EVENT_SHOULD_COMMIT, EVENT_SHOULD_COMMIT);
            Label done = code.newLabel();
            code.ifeq(done);
            String[][] fields = {{Protocol.EVENT_CLASS_FIELD, binaryName()},
                                 {Protocol.EVENT_METHOD_FIELD, n.methodName().stringValue()},
                                 {Protocol.EVENT_DESCRIPTOR_FIELD, n.methodType().stringValue()}};
            for (String[] field : fields) code.aload(eventSlot).ldc(field[1]).putfield(event, field[0], EVENT_FIELD);
            code.aload(eventSlot).invokevirtual(event, Protocol.EVENT_COMMIT, EVENT_STEP);
            code.labelBinding(done);
            List<VerificationTypeInfo> after = timed(locals);
            after.add(ObjectVerificationTypeInfo.of(event));
            if (resultSlot >= 0) after.add(verificationType(type.returnType()));
            joins.add(StackMapFrameInfo.of(done, after, List.of()));
            if (resultSlot >= 0) code.loadLocal(returned, resultSlot);
            code.return_(returned);
        }

        /** The handler: the hook takes the call back, finds and names the native as declared, and says whether the agent is loaded. */
        private void unbound(CodeBuilder code, List<VerificationTypeInfo> locals, List<StackMapFrameInfo> joins,
                             int index, Label handler) {
            code.labelBinding(handler);
            joins.add(StackMapFrameInfo.of(handler, locals, List.of(ObjectVerificationTypeInfo.of(UNBOUND_ERROR))));
            code.getstatic(owner, plan.counter(), countersType);
            code.loadConstant(index);
            code.invokestatic(hook, Protocol.UNBOUND, unbound);
            code.athrow();
        }

        /**
         * With time, the handler of every other exception out of the native,
         * its frame's locals `locals` (the start's time among them): a call
         * that throws took its time too, so it adds it, as a return does, and
         * throws the same again. An unbound native's call, which did not run,
         * went to its own handler first and adds none.
         */
        private void thrown(CodeBuilder code, int index, int start, List<VerificationTypeInfo> locals,
                            List<StackMapFrameInfo> joins, Label thrown) {
            if (!plan.timed()) return;
            code.labelBinding(thrown);
            joins.add(StackMapFrameInfo.of(thrown, locals, List.of(ObjectVerificationTypeInfo.of(THROWN))));
            addTime(code, index, start);
            code.athrow();
        }

        /**
         * The call of the renamed native with the wrapper's arguments, an
         * UnsatisfiedLinkError to `handler`; with time, the clock read into
         * the local `clock` just before it, and any other exception to `thrown`.
         */
        private void call(CodeBuilder code, MethodModel n, Label handler, Label thrown, int clock) {
            if (plan.timed()) code.invokestatic(CLOCK, Protocol.CLOCK_READ, CLOCK_READ).lstore(clock);
            AccessFlags flags = n.flags();
            MethodTypeDesc type = n.methodTypeSymbol();
            Label start = code.newLabel(), end = code.newLabel();
            code.exceptionCatch(start, end, handler, UNBOUND_ERROR);
            // After the unbound native's handler, which comes first in the table.
            if (plan.timed()) code.exceptionCatch(start, end, thrown, THROWN);
            code.labelBinding(start);
            int slot = 0;
            if (!flags.has(AccessFlag.STATIC)) code.aload(slot++);
            for (ClassDesc parameter : type.parameterList()) {
                TypeKind kind = TypeKind.from(parameter);
                code.loadLocal(kind, slot);
                slot += kind.slotSize();
            }
            String name = Protocol.PREFIX + n.methodName().stringValue();
            // The renamed native is private: invokespecial, in class files of every version (invokevirtual
            // reaches a private method only from Java 11's on, as a nestmate's). An interface has no native
            // methods (JVMS 4.6), so the owner is a class.
            if (flags.has(AccessFlag.STATIC)) {
                code.invokestatic(owner, name, type);
            } else {
                code.invokespecial(owner, name, type);
            }
            code.labelBinding(end);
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
    }
}
