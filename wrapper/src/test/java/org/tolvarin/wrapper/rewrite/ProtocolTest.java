package org.tolvarin.wrapper.rewrite;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.invoke.MethodType;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Stream;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The runtimes answer to the protocol the rewriters write: every name and
 * descriptor of each kind of hook, and no more in public; and the prefix is
 * the agent's.
 */
class ProtocolTest {
    private static final HookKind PROGRAM = HookKind.PROGRAM, JDK = HookKind.JDK;

    private static Class<?> runtime(String internalName) throws Exception {
        return Class.forName(internalName.replace('/', '.'), false, ProtocolTest.class.getClassLoader());
    }

    /** A hook's public static methods, each name + descriptor, sorted. */
    private static List<String> published(String hook) throws Exception {
        List<String> published = new ArrayList<>();
        for (Method method : runtime(hook).getDeclaredMethods()) {
            if (Modifier.isPublic(method.getModifiers()) && Modifier.isStatic(method.getModifiers())) {
                published.add(method.getName() + descriptor(method));
            }
        }
        published.sort(null);
        return published;
    }

    private static String descriptor(Method method) {
        return MethodType.methodType(method.getReturnType(), method.getParameterTypes()).toMethodDescriptorString();
    }

    static Stream<Arguments> programCalls() {
        return Stream.of(Arguments.of(Protocol.COUNTERS, PROGRAM.countersDescriptor()),
                         Arguments.of(Protocol.TIMED_COUNTERS, PROGRAM.countersDescriptor()),
                         Arguments.of(Protocol.COUNT, PROGRAM.countDescriptor()),
                         Arguments.of(Protocol.ADD, PROGRAM.addDescriptor()),
                         Arguments.of(Protocol.JFR, Protocol.JFR_DESCRIPTOR),
                         Arguments.of(Protocol.UNBOUND, PROGRAM.unboundDescriptor()));
    }

    @ParameterizedTest(name = "{0}{1}")
    @MethodSource("programCalls")
    void theHookHasEveryMethodTheWrappersCall(String name, String descriptor) throws Exception {
        for (Method method : runtime(Protocol.HOOK_TEMPLATE).getDeclaredMethods()) {
            if (method.getName().equals(name) && descriptor(method).equals(descriptor)) {
                assertTrue(Modifier.isPublic(method.getModifiers()) && Modifier.isStatic(method.getModifiers()));
                return;
            }
        }
        throw new AssertionError("NativeCalls has no public static " + name + descriptor);
    }

    @Test
    void theHookMakesPublicOnlyWhatTheWrappersCall() throws Exception {
        List<String> published = published(Protocol.HOOK_TEMPLATE);
        assertEquals(List.of(Protocol.ADD + PROGRAM.addDescriptor(), Protocol.COUNT + PROGRAM.countDescriptor(),
                             Protocol.COUNTERS + PROGRAM.countersDescriptor(), Protocol.JFR + Protocol.JFR_DESCRIPTOR,
                             Protocol.TIMED_COUNTERS + PROGRAM.countersDescriptor(),
                             Protocol.UNBOUND + PROGRAM.unboundDescriptor()), published);
    }

    @Test
    void theEventHasTheFieldsTheWrappersSet() throws Exception {
        Class<?> event = runtime(Protocol.EVENT_TEMPLATE);
        for (String field : new String[] {Protocol.EVENT_CLASS_FIELD, Protocol.EVENT_METHOD_FIELD,
                                          Protocol.EVENT_DESCRIPTOR_FIELD}) {
            assertEquals(Protocol.EVENT_FIELD_TYPE, event.getField(field).getType().descriptorString(), field);
        }
        for (String method : new String[] {Protocol.EVENT_BEGIN, Protocol.EVENT_END, Protocol.EVENT_COMMIT}) {
            assertEquals(Protocol.EVENT_STEP_DESCRIPTOR, descriptor(event.getMethod(method)), method);
        }
        assertEquals(Protocol.EVENT_SHOULD_COMMIT_DESCRIPTOR, descriptor(event.getMethod(Protocol.EVENT_SHOULD_COMMIT)));
        assertEquals(Protocol.EVENT_NEW_DESCRIPTOR,
                     MethodType.methodType(void.class, event.getConstructor().getParameterTypes()).toMethodDescriptorString());
    }

    /**
     * Every class of the runtime (nested ones too) goes into the outputs
     * that need it, but the agent's door: one left out would be missing
     * there only when it is first loaded.
     */
    @Test
    void everyClassOfTheRuntimeGoesIntoTheOutputs() throws Exception {
        Path folder = Path.of(ProtocolTest.class.getClassLoader().getResource(Protocol.HOOK_TEMPLATE + ".class").toURI())
            .getParent();
        List<String> compiled = new ArrayList<>();
        try (Stream<Path> files = Files.list(folder)) {
            files.map(file -> file.getFileName().toString()).filter(name -> name.endsWith(".class"))
                .map(name -> name.substring(0, name.length() - ".class".length()))
                .filter(name -> !name.equals("AgentAccess") && !name.equals("package-info")).forEach(compiled::add);
        }
        List<String> written = new ArrayList<>(Protocol.RUNTIME);
        written.addAll(Protocol.RUNTIME_JFR);
        compiled.sort(null);
        written.sort(null);
        assertEquals(written, compiled);
        // And the runtime's own list of its parts, which a copy loads again in a loader of its own.
        java.lang.reflect.Field parts = runtime(Protocol.HOOK_TEMPLATE).getDeclaredField("PARTS");
        parts.setAccessible(true);
        List<String> listed = new ArrayList<>(List.of((String[]) parts.get(null)));
        listed.sort(null);
        assertEquals(written, listed);
    }

    @Test
    void theCountersAreOfTheClassTheHookReturns() throws Exception {
        Class<?> counters = runtime(Protocol.COUNTERS_CLASS);
        assertEquals(counters, runtime(Protocol.HOOK_TEMPLATE).getMethod(Protocol.COUNTERS, String.class, String.class,
                                                                          String.class, String.class).getReturnType());
        assertEquals("L" + Protocol.COUNTERS_CLASS + ";", PROGRAM.countersType());
    }

    /** The JDK's hook, inside java.base: what the wrappers of a JDK image call, with its own counters, and no more. */
    @Test
    void theJdksHookMakesPublicOnlyWhatTheWrappersCall() throws Exception {
        List<String> published = published(Protocol.JDK_HOOK);
        assertEquals(List.of(Protocol.ADD + JDK.addDescriptor(), Protocol.COUNT + JDK.countDescriptor(),
                             Protocol.COUNTERS + JDK.countersDescriptor(), Protocol.JDK_CLOCK_READ + Protocol.CLOCK_READ_DESCRIPTOR,
                             Protocol.TIMED_COUNTERS + JDK.countersDescriptor(), Protocol.UNBOUND + JDK.unboundDescriptor()),
                     published);
        assertEquals(Protocol.JDK_HOOK_PACKAGE, Protocol.JDK_HOOK.substring(0, Protocol.JDK_HOOK.lastIndexOf('/')));
        assertEquals(Protocol.JDK_COUNTERS_TYPE, JDK.countersType());
        assertEquals(Hook.jdk().kind(), JDK);
    }

    /**
     * The JDK's hook lays a timed class's counters out as the runtime, which
     * reads them, does: the same longs a native and buckets, and the same
     * bucket for every length, though the hook finds it by shifts.
     */
    @Test
    void theJdksHookTimesInTheRuntimesLayout() throws Exception {
        Class<?> hook = runtime(Protocol.JDK_HOOK), program = runtime(Protocol.HOOK_TEMPLATE);
        for (String constant : new String[] {"BUCKETS", "TIMED", "STRIPES", "PAD"}) {
            java.lang.reflect.Field mine = hook.getDeclaredField(constant), theirs = program.getDeclaredField(constant);
            mine.setAccessible(true);
            theirs.setAccessible(true);
            assertEquals(theirs.get(null), mine.get(null), constant);
        }
        Method shifted = hook.getDeclaredMethod("bucket", long.class), runtimes = program.getDeclaredMethod("bucket", long.class);
        shifted.setAccessible(true);
        runtimes.setAccessible(true);
        for (long nanos : new long[] {Long.MIN_VALUE, -1, 0, 1, 2, 3, 4, 1023, 1024, 1L << 30, (1L << 31) - 1, 1L << 31,
                                      1L << 40, Long.MAX_VALUE}) {
            assertEquals(runtimes.invoke(null, nanos), shifted.invoke(null, nanos), Long.toString(nanos));
        }
    }

    /** The prefix, written three times (the agent's C++, the protocol, the JDK's hook), is one text. */
    @Test
    void thePrefixIsTheAgentsAndTheJdkHooks() throws Exception {
        java.lang.reflect.Field prefix = runtime(Protocol.JDK_HOOK).getDeclaredField("PREFIX");
        prefix.setAccessible(true);
        assertEquals(Protocol.PREFIX, prefix.get(null));
        Path agent = Path.of(System.getProperty("basedir", ".")).toAbsolutePath().normalize().resolveSibling("tolvarin.cpp");
        Matcher constant = Pattern.compile("const char kPrefix\\[\\] = \"([^\"]*)\";").matcher(Files.readString(agent));
        assertTrue(constant.find(), agent + " declares no kPrefix");
        assertEquals(Protocol.PREFIX, constant.group(1));
    }
}
