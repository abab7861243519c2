package org.tolvarin.wrapper.rewrite;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;

import java.lang.reflect.Field;
import java.util.regex.Pattern;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;
import org.objectweb.asm.Opcodes;
import org.tolvarin.wrapper.classfile.ClassFileVersion;

/** Which rewriter a class file gets: ASM for every version it reads, the class-file API only for newer ones. */
class RewriterTest {
    @Test
    void asmRewritesEveryVersionItReadsOnEveryJdk() {
        for (int release : new int[] {8, 17, 24, ClassFileVersion.release(AsmRewriter.NEWEST)}) {
            assertSame(AsmRewriter.class, Rewriters.of(ClassFileVersion.major(release)).getClass(), "Java " + release);
        }
    }

    @Test
    void aNewerVersionGoesToTheClassFileApiWhereThisJdkReadsIt() {
        int feature = Runtime.version().feature(), newer = AsmRewriter.NEWEST + 1;
        Rewriter rewriter = Rewriters.of(newer);
        if (feature >= Rewriters.CLASS_FILE_API && ClassFileVersion.major(feature) >= newer) {
            assertEquals("ClassFileRewriter", rewriter.getClass().getSimpleName());
        } else {
            assertNull(rewriter, "Java " + feature + " has no reader of class file version " + newer);
        }
        assertNull(Rewriters.of(Math.max(newer, ClassFileVersion.major(feature) + 1)), "newer than both read");
    }

    @Test
    void asmsNewestVersionIsItsNewestOpcode() throws IllegalAccessException {
        int newest = 0;
        for (Field field : Opcodes.class.getFields()) {
            if (field.getName().matches("V[0-9]+")) newest = Math.max(newest, field.getInt(null) & 0xffff);
        }
        assertEquals(newest, AsmRewriter.NEWEST);
    }

    /** JVMS 4.3.3's grammar of a method descriptor, as a pattern: what the check must agree with. */
    private static final Pattern GRAMMAR;

    static {
        String field = "\\[*(?:[BCDFIJSZ]|L(?:[^;/.\\[]+/)*[^;/.\\[]+;)";
        GRAMMAR = Pattern.compile("\\((?:" + field + ")*\\)(?:V|" + field + ")");
    }

    @ParameterizedTest
    @ValueSource(strings = {"()V", "(I)V", "()J", "(BCDFIJSZ)Z", "([[Ljava/lang/String;J)[I", "(La;)La/b/C;",
                            "(Ljava/lang/Object;[[[D)[[Lp/Q$R;", "(JDDD)J", "", "V", "(", ")V", "(V", "()", "(I)",
                            "()VV", "()[V", "(V)V", "(Q)V", "(L;)V", "(La)V", "(La/;)V", "(L/a;)V", "(La//b;)V",
                            "(La.b;)V", "(La[b;)V", "(I)V ", "[I", "(I)V)", "()II", "(Lp/Q;", "(["})
    void aDescriptorIsLegalExactlyWhereTheGrammarSaysSo(String descriptor) {
        assertEquals(GRAMMAR.matcher(descriptor).matches(), Checks.isMethodDescriptor(descriptor), descriptor);
    }
}
