package org.tolvarin.wrapper.rewrite;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;

import java.lang.reflect.Field;

import org.junit.jupiter.api.Test;
import org.objectweb.asm.Opcodes;
import org.tolvarin.wrapper.classfile.ClassVersion;

/** Which rewriter a class file gets: ASM for every version it reads, the class-file API only for newer ones. */
class RewriterTest {
    @Test
    void asmRewritesEveryVersionItReadsOnEveryJdk() {
        for (int release : new int[] {8, 17, 24, ClassVersion.release(AsmRewriter.NEWEST)}) {
            assertSame(AsmRewriter.class, Rewriter.part(ClassVersion.major(release)).getClass(), "Java " + release);
        }
    }

    @Test
    void aNewerVersionGoesToTheClassFileApiWhereThisJdkReadsIt() {
        int feature = Runtime.version().feature(), newer = AsmRewriter.NEWEST + 1;
        Rewriter.Part part = Rewriter.part(newer);
        if (feature >= Rewriter.CLASS_FILE_API && ClassVersion.major(feature) >= newer) {
            assertEquals("ClassFileRewriter", part.getClass().getSimpleName());
        } else {
            assertNull(part, "Java " + feature + " has no reader of class file version " + newer);
        }
        assertNull(Rewriter.part(Math.max(newer, ClassVersion.major(feature) + 1)), "newer than both read");
    }

    @Test
    void asmsNewestVersionIsItsNewestOpcode() throws IllegalAccessException {
        int newest = 0;
        for (Field field : Opcodes.class.getFields()) {
            if (field.getName().matches("V[0-9]+")) newest = Math.max(newest, field.getInt(null) & 0xffff);
        }
        assertEquals(newest, AsmRewriter.NEWEST);
    }
}
