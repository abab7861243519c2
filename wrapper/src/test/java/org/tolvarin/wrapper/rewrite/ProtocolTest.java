package org.tolvarin.wrapper.rewrite;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.invoke.MethodType;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.List;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** The runtime answers to the protocol the rewriters write: every name and descriptor, and no more in public. */
class ProtocolTest {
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

    @ParameterizedTest(name = "{0}{1}")
    @CsvSource({
        Protocol.COUNTERS + "," + Protocol.COUNTERS_DESCRIPTOR,
        Protocol.TIMED_COUNTERS + "," + Protocol.COUNTERS_DESCRIPTOR,
        Protocol.COUNT + "," + Protocol.COUNT_DESCRIPTOR,
        Protocol.ADD + "," + Protocol.ADD_DESCRIPTOR,
        Protocol.JFR + "," + Protocol.JFR_DESCRIPTOR,
        Protocol.UNBOUND + "," + Protocol.UNBOUND_DESCRIPTOR,
    })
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
        assertEquals(List.of(Protocol.ADD + Protocol.ADD_DESCRIPTOR, Protocol.COUNT + Protocol.COUNT_DESCRIPTOR,
                             Protocol.COUNTERS + Protocol.COUNTERS_DESCRIPTOR, Protocol.JFR + Protocol.JFR_DESCRIPTOR,
                             Protocol.TIMED_COUNTERS + Protocol.COUNTERS_DESCRIPTOR,
                             Protocol.UNBOUND + Protocol.UNBOUND_DESCRIPTOR), published);
    }

    @Test
    void theEventHasTheFieldsTheWrappersSet() throws Exception {
        Class<?> event = runtime(Protocol.EVENT_TEMPLATE);
        for (String field : new String[] {Protocol.EVENT_CLASS_FIELD, Protocol.EVENT_METHOD_FIELD,
                                          Protocol.EVENT_DESCRIPTOR_FIELD}) {
            assertEquals(String.class, event.getField(field).getType(), field);
        }
        for (String method : new String[] {Protocol.EVENT_BEGIN, Protocol.EVENT_END, Protocol.EVENT_COMMIT}) {
            assertEquals(void.class, event.getMethod(method).getReturnType(), method);
        }
        assertEquals(boolean.class, event.getMethod(Protocol.EVENT_SHOULD_COMMIT).getReturnType());
    }

    @Test
    void theCountersAreOfTheClassTheHookReturns() throws Exception {
        Class<?> counters = runtime(Protocol.COUNTERS_CLASS);
        assertEquals(counters, runtime(Protocol.HOOK_TEMPLATE).getMethod(Protocol.COUNTERS, String.class, String.class,
                                                                          String.class, String.class).getReturnType());
        assertEquals("L" + Protocol.COUNTERS_CLASS + ";", Protocol.COUNTERS_TYPE);
    }

    /** The JDK's hook, inside java.base: what the wrappers of a JDK image call, with its own counters, and no more. */
    @Test
    void theJdksHookMakesPublicOnlyWhatTheWrappersCall() throws Exception {
        List<String> published = published(Protocol.JDK_HOOK);
        String counters = Protocol.countersType(Protocol.JDK_HOOK);
        assertEquals(List.of(Protocol.COUNT + Protocol.countDescriptor(counters),
                             Protocol.COUNTERS + Protocol.countersDescriptor(counters),
                             Protocol.UNBOUND + Protocol.unboundDescriptor(counters)), published);
        assertEquals(Protocol.JDK_HOOK_PACKAGE, Protocol.JDK_HOOK.substring(0, Protocol.JDK_HOOK.lastIndexOf('/')));
        assertEquals(Protocol.COUNTERS_TYPE, Protocol.countersType("org/example/" + Protocol.HOOK_NAME));
        java.lang.reflect.Field prefix = runtime(Protocol.JDK_HOOK).getDeclaredField("PREFIX");
        prefix.setAccessible(true);
        assertEquals(Protocol.PREFIX, prefix.get(null));
    }
}
