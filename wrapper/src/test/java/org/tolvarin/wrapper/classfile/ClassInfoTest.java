package org.tolvarin.wrapper.classfile;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.reflect.Modifier;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;

import org.junit.jupiter.api.Test;
import org.objectweb.asm.ClassWriter;
import org.objectweb.asm.MethodVisitor;
import org.objectweb.asm.Opcodes;

/**
 * The reader of a class file's constants and members, which reads the bytes
 * where they lie: texts beyond ASCII, and every way a file can end early or
 * run past an attribute, refused as a stream's reader refused them.
 */
class ClassInfoTest {
    /** Names beyond ASCII: two- and three-byte characters, a surrogate pair, NUL (two bytes in a class file). */
    private static final String CLASS = "p/Ünï€Cläss", METHOD = "naïve€\uD834\uDD1E", FIELD = "f\u0000ld";

    /** A class with texts beyond ASCII, an inner-class entry of its own and an annotated native. */
    private static byte[] fixture() {
        ClassWriter w = new ClassWriter(0);
        w.visit(Opcodes.V17, Opcodes.ACC_PUBLIC | Opcodes.ACC_SUPER, CLASS, null, "java/lang/Object",
                new String[] {"java/io/Serializable"});
        w.visitField(Opcodes.ACC_PRIVATE, FIELD, "I", null, null).visitEnd();
        MethodVisitor m = w.visitMethod(Opcodes.ACC_STATIC | Opcodes.ACC_NATIVE, METHOD, "(I)I", null, null);
        m.visitAnnotation("Ljdk/internal/vm/annotation/IntrinsicCandidate;", true).visitEnd();
        m.visitEnd();
        w.visitInnerClass(CLASS, "p/Outer", "Ünï€Cläss", Opcodes.ACC_PUBLIC | Opcodes.ACC_STATIC);
        w.visitSource("Ünï€Cläss.java", null);
        w.visitEnd();
        return w.toByteArray();
    }

    @Test
    void textsBeyondAsciiReadAsTheyWereWritten() throws Exception {
        ClassInfo info = ClassInfo.read(fixture());
        assertEquals(CLASS, info.name());
        assertEquals(Arrays.asList("java/io/Serializable"), info.interfaces());
        assertEquals(FIELD, info.fields().get(0).name());
        assertEquals(METHOD, info.methods().get(0).name());
        assertEquals(Modifier.PUBLIC | Modifier.STATIC, info.innerAccess());
        assertEquals(Arrays.asList(METHOD + "(I)I"), Arrays.asList(info.intrinsics().toArray()));
    }

    /** Cut anywhere, a class is truncated, said in the one way; a byte more is refused as such. */
    @Test
    void everyCutIsTruncatedAndAByteMoreIsRefused() throws Exception {
        for (byte[] bytes : new byte[][] {fixture(), NativeScanTest.jdkClass("java.lang.Thread")}) {
            ClassInfo.read(bytes);
            for (int length = 0; length < bytes.length; ++length) {
                byte[] cut = Arrays.copyOf(bytes, length);
                Malformed e = assertThrows(Malformed.class, () -> ClassInfo.read(cut), "cut at " + length);
                assertEquals("truncated class file (" + length + " bytes)", e.getMessage());
            }
            Malformed e = assertThrows(Malformed.class, () -> ClassInfo.read(Arrays.copyOf(bytes, bytes.length + 1)));
            assertEquals("bytes after the end of the class", e.getMessage());
        }
    }

    /**
     * An InnerClasses table whose entry lies past its attribute's length is
     * truncated, though the file goes on: its table is read within it.
     */
    @Test
    void aTableIsReadWithinItsAttribute() throws Exception {
        byte[] bytes = fixture();
        int name = textConstant(bytes, "InnerClasses");
        int attribute = -1;
        for (int at = bytes.length - 8; at > 0 && attribute < 0; --at) {
            if (u2(bytes, at) == name && u2(bytes, at + 2) == 0 && u2(bytes, at + 4) == 10) attribute = at;
        }
        assertTrue(attribute > 0 && attribute + 16 < bytes.length, "an InnerClasses attribute before another");
        // Its length says 2: the count alone, the entry after it.
        bytes[attribute + 5] = 2;
        byte[] shortened = new byte[bytes.length - 8];
        System.arraycopy(bytes, 0, shortened, 0, attribute + 8);
        System.arraycopy(bytes, attribute + 16, shortened, attribute + 8, bytes.length - attribute - 16);
        Malformed e = assertThrows(Malformed.class, () -> ClassInfo.read(shortened));
        assertEquals("truncated class file (" + shortened.length + " bytes)", e.getMessage());
    }

    @Test
    void aMalformedTextIsRefusedWithTheDecodersWord() throws Exception {
        byte[] bytes = fixture();
        // "ï" is C3 AF: its second byte no continuation.
        int at = indexOf(bytes, "naïve".getBytes(StandardCharsets.UTF_8)) + 3;
        bytes[at] = 0x2F;
        Malformed e = assertThrows(Malformed.class, () -> ClassInfo.read(bytes));
        assertTrue(e.getMessage().startsWith("java.io.UTFDataFormatException: malformed input"), e.getMessage());
    }

    /** The index of the text constant `ascii`, which the class must have. */
    private static int textConstant(byte[] bytes, String ascii) {
        byte[] text = ascii.getBytes(StandardCharsets.US_ASCII);
        for (int i = 1, at = 10, count = u2(bytes, 8); i < count; ++i) {
            int tag = bytes[at] & 0xff;
            if (tag != ConstantPool.UTF8) {
                at += 1 + ConstantPool.fixedSize(tag);
                if (ConstantPool.isWide(tag)) ++i;
                continue;
            }
            int length = u2(bytes, at + 1);
            if (Arrays.equals(bytes, at + 3, at + 3 + length, text, 0, text.length)) return i;
            at += 3 + length;
        }
        throw new AssertionError("no constant " + ascii);
    }

    /** The offset of the first `part` in `bytes`, which must hold it. */
    private static int indexOf(byte[] bytes, byte[] part) {
        for (int at = 0; at + part.length <= bytes.length; ++at) {
            if (Arrays.equals(bytes, at, at + part.length, part, 0, part.length)) return at;
        }
        throw new AssertionError("not found");
    }

    private static int u2(byte[] b, int at) {
        return (b[at] & 0xff) << 8 | (b[at + 1] & 0xff);
    }
}
