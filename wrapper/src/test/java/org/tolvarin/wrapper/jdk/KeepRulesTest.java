package org.tolvarin.wrapper.jdk;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.nio.file.Path;
import java.util.List;
import java.util.Map;
import java.util.Set;

import org.junit.jupiter.api.Test;
import org.tolvarin.wrapper.Refusal;
import org.tolvarin.wrapper.classfile.ClassInfo;
import org.tolvarin.wrapper.classfile.Member;

/** The natives a JDK's image leaves as they are: from its start-up's log, and by rule. */
class KeepRulesTest {
    /**
     * A log as 17 writes it (each line after its thread's id), shortened:
     * natives linked and registered, classes initialized, threads started.
     * Thread 12, started before the properties exist, links its first native
     * after them in this run (in another it may be before), and a second later.
     */
    private static final String LOG = String.join("\n",
        "[10] [Dynamic-linking native method java.lang.System.registerNatives ... JNI]",
        "[10] [Registering JNI native method java.lang.Thread.sleep]",
        "[10] 33 Initializing 'java/lang/Runtime' (0x00007fb33f132108)",
        "[12] Thread is alive (tid: 12, pthread id: 777).",
        "[10] Thread \"Unknown thread\" started (pthread id: 777, attributes: stacksize: 1024k, guardsize: 0k, detached). ",
        "[10] [Dynamic-linking native method java.lang.Runtime.availableProcessors ... JNI]",
        "[10] [Dynamic-linking native method jdk.internal.util.SystemProps$Raw.vmProperties ... JNI]",
        "[10] 97 Initializing 'jdk/internal/util/StaticProperty' (0x00007fb33f010218)",
        "[12] [Dynamic-linking native method java.lang.ref.Reference.waitForReferencePendingList ... JNI]",
        "[10] Thread \"Unknown thread\" started (pthread id: 778, attributes: stacksize: 1024k, guardsize: 0k, detached). ",
        "[13] Thread is alive (tid: 13, pthread id: 778).",
        "[13] [Dynamic-linking native method java.lang.ref.Finalizer.isFinalizationEnabled ... JNI]",
        "[10] [Dynamic-linking native method java.io.FileInputStream.initIDs ... JNI]",
        "[12] [Dynamic-linking native method java.lang.ref.Reference.getAndClearReferencePendingList ... JNI]", "");

    private static final int NATIVE = java.lang.reflect.Modifier.NATIVE;
    private static final int VARARGS = org.objectweb.asm.Opcodes.ACC_VARARGS;

    private static ClassInfo declaring(String name, Set<String> intrinsics, Member... methods) {
        return new ClassInfo(61, 0, 0, name, "java/lang/Object", List.of(), List.of(), List.of(methods), intrinsics,
                             Set.of());
    }

    private static Member method(int access, String name, String descriptor) {
        return new Member(access, name, descriptor);
    }

    @Test
    void keepsWhatTheVmBindsByNameBeforeThePropertiesExist() throws Exception {
        KeepRules rules = KeepRules.fromLog(Path.of("/jdk"), LOG);
        ClassInfo runtime = declaring("java/lang/Runtime", Set.of(), method(NATIVE, "availableProcessors", "()I"),
                                      method(NATIVE, "maxMemory", "()J"), method(0, "gc", "()V"));
        assertEquals(Map.of("availableProcessors()I", "bound by the VM before the system properties exist"),
                     rules.kept(runtime));
        // Registered through RegisterNatives (which tries the prefix), or linked later: wrapped.
        assertEquals(Map.of(), rules.kept(declaring("java/lang/Thread", Set.of(), method(NATIVE, "sleep", "(J)V"))));
        assertEquals(Map.of(), rules.kept(declaring("java/io/FileInputStream", Set.of(), method(NATIVE, "initIDs", "()V"))));
        // A thread started before the properties: its first native kept, its next wrapped; one started after: wrapped.
        assertEquals(Map.of("waitForReferencePendingList()V", "bound by the VM before the system properties exist"),
                     rules.kept(declaring("java/lang/ref/Reference", Set.of(),
                                          method(NATIVE, "waitForReferencePendingList", "()V"),
                                          method(NATIVE, "getAndClearReferencePendingList", "()Ljava/lang/ref/Reference;"))));
        assertEquals(Map.of(), rules.kept(declaring("java/lang/ref/Finalizer", Set.of(),
                                                    method(NATIVE, "isFinalizationEnabled", "()Z"))));
        assertEquals(Map.of("vmProperties()[Ljava/lang/String;", "bound by the VM before the system properties exist"),
                     rules.kept(declaring("jdk/internal/util/SystemProps$Raw", Set.of(),
                                          method(NATIVE, "vmProperties", "()[Ljava/lang/String;"))));
    }

    @Test
    void keepsByRuleWhatTheVmOrItsLookupNeeds() throws Exception {
        KeepRules rules = KeepRules.fromLog(Path.of("/jdk"), LOG);
        String[][] cases = {
            {"jdk/internal/loader/NativeLibraries", "findEntry0", "(JLjava/lang/String;)J",
             "the VM's lookup of a renamed native runs through it"},
            {"java/lang/Throwable", "fillInStackTrace", "(I)Ljava/lang/Throwable;",
             "the VM leaves its frames out of a stack trace by this name"},
            {"java/lang/Object", "wait0", "(J)V", "the VM unmounts a waiting virtual thread only in this frame"},
        };
        for (String[] c : cases) {
            assertEquals(Map.of(c[1] + c[2], c[3]), rules.kept(declaring(c[0], Set.of(), method(NATIVE, c[1], c[2]))));
        }
        // Not a subpackage of the loaders', nor another class's fillInStackTrace.
        assertEquals(Map.of(), rules.kept(declaring("jdk/internal/loader/sub/X", Set.of(), method(NATIVE, "f", "()V"))));
        assertEquals(Map.of(), rules.kept(declaring("java/lang/Object", Set.of(), method(NATIVE, "wait", "(J)V"))));
        ClassInfo handle = declaring("java/lang/invoke/MethodHandle", Set.of("invokeExact([Ljava/lang/Object;)Ljava/lang/Object;"),
                                     method(NATIVE | VARARGS, "invokeExact", "([Ljava/lang/Object;)Ljava/lang/Object;"),
                                     method(NATIVE | VARARGS, "invoke", "([Ljava/lang/Object;)Ljava/lang/Object;"));
        assertEquals(Map.of("invokeExact([Ljava/lang/Object;)Ljava/lang/Object;", "a compiler intrinsic",
                            "invoke([Ljava/lang/Object;)Ljava/lang/Object;", "signature-polymorphic"), rules.kept(handle));
    }

    @Test
    void refusesALogThatNeverShowsThePropertiesCached() {
        Refusal refusal = assertThrows(Refusal.class, () -> KeepRules.fromLog(Path.of("/jdk"), "[1] [Dynamic-linking "
                                                                                                + "native method a.B.c ... JNI]\n"));
        assertEquals("/jdk: its start-up log does not show when its system properties exist (no "
                     + "jdk.internal.util.StaticProperty): not a HotSpot VM this tool knows", refusal.getMessage());
    }
}
