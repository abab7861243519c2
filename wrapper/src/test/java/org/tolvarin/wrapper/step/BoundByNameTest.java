package org.tolvarin.wrapper.step;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.io.ByteArrayOutputStream;
import java.io.DataOutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.objectweb.asm.ClassWriter;
import org.objectweb.asm.MethodVisitor;
import org.objectweb.asm.Opcodes;
import org.tolvarin.wrapper.NativeWrapper;
import org.tolvarin.wrapper.Option;
import org.tolvarin.wrapper.WrapOptions;
import org.tolvarin.wrapper.classfile.ClassInfo;
import org.tolvarin.wrapper.classfile.Malformed;

/** Which classes the step leaves alone because a library binds their natives by the methods' names. */
class BoundByNameTest {
    private static final ClassStep STEP = new ClassStep(List.of("org.example.excluded.*"), ClassStep.KeepRule.NONE);

    /**
     * A class `name` with a native getpid() or none, whose static initializer
     * calls `owner`.`method`(String) (as a class or an interface method).
     */
    private static byte[] classFile(String name, boolean natives, String owner, String method, boolean onInterface) {
        ClassWriter writer = new ClassWriter(ClassWriter.COMPUTE_MAXS);
        writer.visit(Opcodes.V11, Opcodes.ACC_PUBLIC, name, null, "java/lang/Object", null);
        if (natives) writer.visitMethod(Opcodes.ACC_PUBLIC | Opcodes.ACC_STATIC | Opcodes.ACC_NATIVE, "getpid", "()I",
                                        null, null).visitEnd();
        MethodVisitor init = writer.visitMethod(Opcodes.ACC_STATIC, "<clinit>", "()V", null, null);
        init.visitCode();
        init.visitLdcInsn("c");
        init.visitMethodInsn(Opcodes.INVOKESTATIC, owner, method, "(Ljava/lang/String;)V", onInterface);
        init.visitInsn(Opcodes.RETURN);
        init.visitMaxs(0, 0);
        init.visitEnd();
        writer.visitEnd();
        return writer.toByteArray();
    }

    /**
     * JNA's direct mapping, however the class names it, and what only looks
     * like it: JNA's own Native (its JNI natives bind as any others),
     * interface mapping, another Native.register, a class with no native,
     * an excluded class (excluded: no note).
     */
    @ParameterizedTest(name = "{0} calling {2}.{3}")
    @CsvSource({
        "org/example/Direct,          true,  com/sun/jna/Native,             register, false, BOUND_BY_NAME",
        "org/example/Direct,          true,  com/sun/jna/Native,             register, true,  BOUND_BY_NAME",
        "org/example/Direct,          true,  org/shaded/com/sun/jna/Native,  register, false, BOUND_BY_NAME",
        "com/sun/jna/Native,          true,  com/sun/jna/Native,             register, false, TO_WRAP",
        "org/shaded/com/sun/jna/Native, true, org/shaded/com/sun/jna/Native, register, false, TO_WRAP",
        "org/example/Direct,          true,  com/sun/jna/Native,             load,     false, TO_WRAP",
        "org/example/Direct,          true,  org/example/com/sun/jna/Natives, register, false, TO_WRAP",
        "org/example/Direct,          true,  xcom/sun/jna/Native,            register, false, TO_WRAP",
        "org/example/Direct,          true,  org/example/Native,             register, false, TO_WRAP",
        "org/example/Direct,          false, com/sun/jna/Native,             register, false, NOTHING_TO_WRAP",
        "org/example/excluded/Direct, true,  com/sun/jna/Native,             register, false, EXCLUDED",
    })
    void theStepLeavesAloneWhatALibraryBindsByName(String name, boolean natives, String owner, String method,
                                                  boolean onInterface, StepResult.Outcome outcome) {
        StepResult examined = STEP.examine(classFile(name, natives, owner, method, onInterface));
        assertEquals(outcome, examined.outcome());
        boolean bound = outcome == StepResult.Outcome.BOUND_BY_NAME;
        assertEquals(bound ? BoundByName.JNA_DIRECT_MAPPING.note() : null, examined.reason());
        // Left as it is, wrapping too: nothing planned, nothing rewritten.
        if (bound) assertEquals(StepResult.Outcome.BOUND_BY_NAME, STEP.wrap(classFile(name, natives, owner, method,
                                                                                      onInterface), "a.jar", null).outcome());
    }

    /**
     * At build time: the direct-mapped class copied as it was and named in
     * one note, once for its multi-release version too; the ordinary native
     * beside it wrapped. Excluded, it is named in no note.
     */
    @Test
    void aFolderNotesEachDirectMappedClassOnce(@TempDir Path dir) throws Exception {
        Path in = dir.resolve("in");
        byte[] direct = classFile("org/example/Direct", true, "com/sun/jna/Native", "register", false);
        for (String name : new String[] {"org/example/Direct.class", "META-INF/versions/11/org/example/Direct.class"}) {
            Files.createDirectories(in.resolve(name).getParent());
            Files.write(in.resolve(name), direct);
        }
        Files.write(in.resolve("org/example/Ordinary.class"),
                    classFile("org/example/Ordinary", true, "java/lang/System", "loadLibrary", false));
        List<String> notes = new ArrayList<>();
        assertEquals(1, NativeWrapper.wrap(in, dir.resolve("out"), WrapOptions.defaults(), notes::add));
        assertEquals(List.of(BoundByName.JNA_DIRECT_MAPPING.note() + ": org.example.Direct in " + in), notes);
        assertArrayEquals(direct, Files.readAllBytes(dir.resolve("out/org/example/Direct.class")));

        notes.clear();
        NativeWrapper.wrap(in, dir.resolve("out2"), WrapOptions.defaults().with(Option.EXCLUDE, "org.example.Direct"),
                           notes::add);
        assertEquals(List.of(), notes);
    }

    @Test
    void theNoteSaysWhyAndWhatCountsTheCallsOtherwise() {
        assertEquals("not wrapped, since JNA's direct mapping (Native.register) finds their natives' C functions by "
                     + "the methods' names, which renamed it would not find; this tool cannot count their calls, which "
                     + "go straight into C, but it counts those of a JNA interface (Native.load), as "
                     + "com.sun.jna.Native.invokeInt and the like, one per return type",
                     BoundByName.JNA_DIRECT_MAPPING.note());
    }

    @Test
    void theReaderListsTheMethodsAClassNames() throws Exception {
        ClassInfo info = ClassInfo.read(classFile("org/example/Direct", true, "com/sun/jna/Native", "register", false));
        assertEquals(java.util.Set.of("com/sun/jna/Native.register"), info.methodRefs());
        assertNull(BoundByName.of(ClassInfo.read(classFile("org/example/Direct", true, "java/lang/System",
                                                           "loadLibrary", false))));
    }

    /** A method reference whose name and type is some other entry is refused, naming the entry. */
    @Test
    void aMethodReferenceWithoutANameAndTypeIsMalformed() throws Exception {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        DataOutputStream out = new DataOutputStream(bytes);
        out.writeInt(0xCAFEBABE);
        out.writeShort(0);
        out.writeShort(52);
        out.writeShort(6);
        out.writeByte(1);  // #1 "A"
        out.writeUTF("A");
        out.writeByte(7);  // #2 class A
        out.writeShort(1);
        out.writeByte(1);  // #3 "java/lang/Object"
        out.writeUTF("java/lang/Object");
        out.writeByte(7);  // #4 class java/lang/Object
        out.writeShort(3);
        out.writeByte(10);  // #5 a Methodref of java/lang/Object whose name and type is the text #1
        out.writeShort(4);
        out.writeShort(1);
        out.writeShort(Opcodes.ACC_PUBLIC);
        out.writeShort(2);
        out.writeShort(4);
        for (int table = 0; table < 4; ++table) out.writeShort(0);  // interfaces, fields, methods, attributes
        Malformed refused = assertThrows(Malformed.class, () -> ClassInfo.read(bytes.toByteArray()));
        assertEquals("constant pool entry 1 is no name and type", refused.getMessage());
        assertEquals(StepResult.Outcome.MALFORMED, STEP.examine(bytes.toByteArray()).outcome());
    }
}
