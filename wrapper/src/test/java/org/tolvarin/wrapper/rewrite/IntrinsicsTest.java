package org.tolvarin.wrapper.rewrite;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.io.InputStream;
import java.util.List;
import java.util.Set;

import org.junit.jupiter.api.Test;
import org.tolvarin.wrapper.classfile.ClassInfo;

/** The natives marked as compiler intrinsics: found, and left as they are. */
class IntrinsicsTest {
    @Test
    void compilerIntrinsicsAreFoundAndNeverWrapped() throws Exception {
        byte[] bytes;
        try (InputStream in = Object.class.getResourceAsStream("/java/util/zip/Adler32.class")) {
            bytes = in.readAllBytes();
        }
        ClassInfo info = ClassInfo.read(bytes);
        assertEquals(Set.of("updateBytes(I[BII)I", "updateByteBuffer(IJII)I"), info.intrinsics());
        WrapPlan plan = new WrapPlan(Hook.program(Protocol.HOOK_TEMPLATE), "java.base", "0", null, null, false, "calls",
                                     "jfr", info.intrinsics());
        Rewritten rewritten = Rewriters.rewrite(bytes, info, plan);
        ClassInfo after = ClassInfo.read(rewritten.bytes());
        assertEquals(1, rewritten.wrapped());
        List<String> natives = after.methods().stream().filter(m -> (m.access() & Protocol.ACC_NATIVE) != 0)
            .map(m -> m.name() + m.descriptor()).sorted().toList();
        assertEquals(List.of("updateByteBuffer(IJII)I", "updateBytes(I[BII)I", Protocol.PREFIX + "update(II)I"),
                     natives);
    }
}
