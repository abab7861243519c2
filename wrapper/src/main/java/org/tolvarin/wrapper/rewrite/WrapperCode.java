package org.tolvarin.wrapper.rewrite;

import java.util.ArrayList;
import java.util.List;

import org.tolvarin.wrapper.rewrite.WrappingWriter.Native;

/**
 * The code of a native's wrapper, from its fixed shape: count the call (one
 * call of the hook with the class's counters and the native's index), then
 * call the renamed native; with time, read the clock before and add the
 * time on each way out (its return or its exception, thrown again); with an
 * event, where the flag says to record, the same inside the event's begin,
 * end and commit. An UnsatisfiedLinkError of the renamed native goes to the
 * hook, which takes the call back and names the native as declared. Each
 * jump target and handler has its full frame, in class files that have them.
 */
final class WrapperCode {
    private final WrapPlan plan;
    private final HookKind kind;
    private final ClassLayout layout;
    private final NewConstants pool;
    private final int count, unbound, add, clock, counters, recording, unboundError, thrown, natives;
    private final boolean frames;
    private final String className;  // the binary name the event names the class by

    WrapperCode(WrapPlan plan, String owner, ClassLayout layout, NewConstants pool, int natives) {
        this.plan = plan;
        this.kind = plan.hookKind();
        this.layout = layout;
        this.pool = pool;
        this.natives = natives;
        String hook = plan.hook().name();
        count = pool.method(hook, Protocol.COUNT, kind.countDescriptor());
        unbound = pool.method(hook, Protocol.UNBOUND, kind.unboundDescriptor());
        add = plan.timed() ? pool.method(hook, Protocol.ADD, kind.addDescriptor()) : 0;
        clock = !plan.timed() ? 0 : kind.readsTheClock() ? pool.method(hook, Protocol.JDK_CLOCK_READ, Protocol.CLOCK_READ_DESCRIPTOR)
                                                       : pool.method(Protocol.CLOCK, Protocol.CLOCK_READ, Protocol.CLOCK_READ_DESCRIPTOR);
        counters = pool.field(layout.thisClass, plan.counter(), kind.countersType());
        recording = plan.event() == null ? 0 : pool.field(layout.thisClass, plan.recording(), Protocol.RECORDING_TYPE);
        unboundError = pool.classRef(Protocol.UNBOUND_ERROR);
        thrown = plan.timed() ? pool.classRef(Protocol.THROWN) : 0;
        frames = WrappingWriter.hasFrames(layout.major);
        className = owner.replace('/', '.');
    }

    /** The wrapper of a native. */
    CodeBuilder of(Native n) {
        One one = new One(n);
        one.write();
        return one.c;
    }

    /** The writing of one wrapper. */
    private final class One {
        final Native n;
        final CodeBuilder c;
        final String returned;
        final List<Integer> arguments = new ArrayList<>();  // the verification types of this and the arguments
        final List<String> argumentTypes;  // the descriptor's, read once: the wrapper loads them in each call
        final int firstFree;  // the first local after them: the start's time with time, else the event's
        final int handler, thrownHandler;

        One(Native n) {
            this.n = n;
            int slot = n.isStatic() ? 0 : 1;
            if (!n.isStatic()) arguments.add(CodeBuilder.object(layout.thisClass));
            argumentTypes = CodeBuilder.arguments(n.descriptor);
            for (String argument : argumentTypes) {
                arguments.add(type(argument));
                slot += CodeBuilder.slots(argument);
            }
            firstFree = slot;
            c = new CodeBuilder(slot);
            returned = CodeBuilder.returned(n.descriptor);
            handler = c.label();
            thrownHandler = c.label();
        }

        void write() {
            counters();
            c.push(n.index, pool);
            c.withConstant(CodeBuilder.INVOKESTATIC, count, -2);
            int recorded = c.label();
            if (plan.event() != null) {
                c.withConstant(CodeBuilder.GETSTATIC, recording, 1);
                c.jump(CodeBuilder.IFNE, recorded, -1);
            }
            call();
            addTime();
            c.op(CodeBuilder.returnOf(returned), -CodeBuilder.slots(returned));
            if (plan.event() != null) recordedCall(recorded);
            // Without an event the handler's frame has the method's first locals: the handler reads no start time.
            unbound(plan.event() != null ? timed() : arguments);
            thrown();
        }

        private void counters() {
            c.withConstant(CodeBuilder.GETSTATIC, counters, 1);
        }

        /** The locals once the native is called: with time, its start's too. */
        private List<Integer> timed() {
            List<Integer> more = new ArrayList<>(arguments);
            if (plan.timed()) more.add(CodeBuilder.LONG);
            return more;
        }

        /**
         * The call of the renamed native with the wrapper's arguments, an
         * UnsatisfiedLinkError to the handler; with time, the clock read just
         * before it, and any other exception to its own handler.
         */
        private void call() {
            if (plan.timed()) {
                c.withConstant(CodeBuilder.INVOKESTATIC, clock, 2);
                c.local(CodeBuilder.LLOAD, firstFree, 2, true);
            }
            int start = c.label(), end = c.label();
            // The unbound native's handler first in the table.
            c.handler(start, end, handler, unboundError);
            if (plan.timed()) c.handler(start, end, thrownHandler, thrown);
            c.mark(start);
            int slot = 0;
            if (!n.isStatic()) c.local(CodeBuilder.ALOAD, slot++, 1, false);
            for (String argument : argumentTypes) {
                int size = CodeBuilder.slots(argument);
                c.local(CodeBuilder.loadOf(argument), slot, size, false);
                slot += size;
            }
            // The renamed native is private: invokespecial, in class files of every version (invokevirtual
            // reaches a private method only from Java 11's on, as a nestmate's). An interface has no native
            // methods (JVMS 4.6), so the owner is a class.
            int method = pool.method(layout.thisClass, n.renamed, n.span.descriptor);
            // The receiver and the arguments are the locals before firstFree: they go, the result comes.
            c.withConstant(n.isStatic() ? CodeBuilder.INVOKESTATIC : CodeBuilder.INVOKESPECIAL, method,
                           CodeBuilder.slots(returned) - firstFree);
            c.mark(end);
        }

        /**
         * With time: adds the time since the start to the native's time
         * counter, under its result; a hook that reads the clock gets the
         * start, and reads the end itself.
         */
        private void addTime() {
            if (!plan.timed()) return;
            counters();
            c.push(natives + n.index, pool);
            if (!kind.readsTheClock()) c.withConstant(CodeBuilder.INVOKESTATIC, clock, 2);
            c.local(CodeBuilder.LLOAD, firstFree, 2, false);
            if (!kind.readsTheClock()) c.op(CodeBuilder.LSUB, -2);
            c.withConstant(CodeBuilder.INVOKESTATIC, add, -4);
        }

        /**
         * The event around the call: begun, ended, committed when it took at
         * least the threshold (shouldCommit), with the method.
         */
        private void recordedCall(int recorded) {
            String event = plan.event();
            int eventClass = pool.classRef(event);
            c.place(recorded, 0);
            if (frames) c.frame(arguments);
            int eventSlot = firstFree + (plan.timed() ? 2 : 0), resultSlot = eventSlot + 1;
            c.withConstant(CodeBuilder.NEW, eventClass, 1);
            c.op(CodeBuilder.DUP, 1);
            c.withConstant(CodeBuilder.INVOKESPECIAL,
                           pool.method(eventClass, pool.utf8("<init>"), pool.utf8(Protocol.EVENT_NEW_DESCRIPTOR)), -1);
            c.local(CodeBuilder.ALOAD, eventSlot, 1, true);
            eventCall(eventSlot, eventClass, Protocol.EVENT_BEGIN, Protocol.EVENT_STEP_DESCRIPTOR);
            call();
            addTime();
            int size = CodeBuilder.slots(returned);
            if (size > 0) c.local(CodeBuilder.loadOf(returned), resultSlot, size, true);
            eventCall(eventSlot, eventClass, Protocol.EVENT_END, Protocol.EVENT_STEP_DESCRIPTOR);
            eventCall(eventSlot, eventClass, Protocol.EVENT_SHOULD_COMMIT, Protocol.EVENT_SHOULD_COMMIT_DESCRIPTOR);
            int done = c.label();
            c.jump(CodeBuilder.IFEQ, done, -1);
            String[][] fields = {{Protocol.EVENT_CLASS_FIELD, className},
                                 {Protocol.EVENT_METHOD_FIELD, n.name}, {Protocol.EVENT_DESCRIPTOR_FIELD, n.descriptor}};
            for (String[] field : fields) {
                c.local(CodeBuilder.ALOAD, eventSlot, 1, false);
                c.ldc(pool.string(field[1]));
                c.withConstant(CodeBuilder.PUTFIELD, pool.field(eventClass, field[0], Protocol.EVENT_FIELD_TYPE), -2);
            }
            eventCall(eventSlot, eventClass, Protocol.EVENT_COMMIT, Protocol.EVENT_STEP_DESCRIPTOR);
            c.place(done, 0);
            if (frames) {
                List<Integer> after = timed();
                after.add(CodeBuilder.object(eventClass));
                if (size > 0) after.add(type(returned));
                c.frame(after);
            }
            if (size > 0) c.local(CodeBuilder.loadOf(returned), resultSlot, size, false);
            c.op(CodeBuilder.returnOf(returned), -size);
        }

        private void eventCall(int eventSlot, int eventClass, String method, String descriptor) {
            c.local(CodeBuilder.ALOAD, eventSlot, 1, false);
            c.withConstant(CodeBuilder.INVOKEVIRTUAL, pool.method(eventClass, pool.utf8(method), pool.utf8(descriptor)),
                           CodeBuilder.invokeDelta(descriptor, false));
        }

        /**
         * The handler of the unbound native, its frame's locals `locals`: the
         * hook takes the call back, finds and names the native as declared,
         * and says whether the agent is loaded.
         */
        private void unbound(List<Integer> locals) {
            c.place(handler, 1);
            if (frames) c.frame(locals, CodeBuilder.object(unboundError));
            counters();
            c.push(n.index, pool);
            c.withConstant(CodeBuilder.INVOKESTATIC, unbound, -2);
            c.op(CodeBuilder.ATHROW, -1);
        }

        /**
         * With time, the handler of every other exception out of the native:
         * a call that throws took its time too, so it adds it, as a return
         * does, and throws the same again. An unbound native's call, which
         * did not run, went to its own handler first and adds none.
         */
        private void thrown() {
            if (!plan.timed()) return;
            c.place(thrownHandler, 1);
            if (frames) c.frame(timed(), CodeBuilder.object(thrown));
            addTime();
            c.op(CodeBuilder.ATHROW, -1);
        }

        /** The verification type of a field type. */
        private int type(String descriptor) {
            switch (descriptor.charAt(0)) {
                case 'J': return CodeBuilder.LONG;
                case 'F': return CodeBuilder.FLOAT;
                case 'D': return CodeBuilder.DOUBLE;
                case 'L': return CodeBuilder.object(pool.classRef(descriptor.substring(1, descriptor.length() - 1)));
                case '[': return CodeBuilder.object(pool.classRef(descriptor));
                default: return CodeBuilder.INTEGER;
            }
        }
    }
}
