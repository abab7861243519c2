package org.tolvarin.wrapper.rewrite;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;

import java.io.ObjectStreamClass;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.objectweb.asm.ClassWriter;
import org.objectweb.asm.Opcodes;
import org.tolvarin.wrapper.classfile.ClassInfo;
import org.tolvarin.wrapper.classfile.SerialVersionUid;

/** Which classes the plan gives the original's serialVersionUID: each that may be Serializable. */
class WrapPlanTest {
    @ParameterizedTest(name = "extends {0} implements {1}")
    @CsvSource({
        "java/lang/Object,,false",
        "java/lang/Object,java/io/Serializable,true",
        "java/lang/Object,java/lang/Runnable,true",  // the tool cannot tell whether it extends Serializable
        "java/lang/Thread,,true",
        "p/Base,,true",
    })
    void aClassGetsTheOriginalsWhereItMayBeSerializable(String superName, String anInterface, boolean gets)
        throws Exception {
        ClassWriter writer = new ClassWriter(0);
        writer.visit(Opcodes.V17, Opcodes.ACC_PUBLIC, "p/C", null, superName,
                     anInterface == null ? null : new String[] {anInterface});
        writer.visitMethod(Opcodes.ACC_STATIC | Opcodes.ACC_NATIVE, "m", "()V", null, null).visitEnd();
        writer.visitEnd();
        ClassInfo info = ClassInfo.read(writer.toByteArray());
        Target target = new Target(Hook.program(Protocol.HOOK_TEMPLATE), null, false);
        Long uid = WrapPlan.of(info, new byte[0], target, "x.jar").serialVersionUid();
        if (gets) {
            assertEquals(Long.valueOf(SerialVersionUid.of(info)), uid);
        } else {
            assertNull(uid);
        }
    }

    /** The premise: serialization has no descriptor for a class of Object that implements nothing. */
    @Test
    void serializationKnowsNothingOfAClassOfObjectWithoutInterfaces() {
        assertNull(ObjectStreamClass.lookup(Plain.class));
    }

    private static final class Plain {}
}
