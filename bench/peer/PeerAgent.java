import java.io.FileOutputStream;
import java.io.IOException;
import java.io.OutputStreamWriter;
import java.io.Writer;
import java.lang.instrument.Instrumentation;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import net.bytebuddy.agent.builder.AgentBuilder;
import net.bytebuddy.asm.Advice;
import net.bytebuddy.description.method.MethodDescription;
import net.bytebuddy.description.type.TypeDescription;
import net.bytebuddy.implementation.SuperMethodCall;
import net.bytebuddy.implementation.bytecode.constant.IntegerConstant;
import net.bytebuddy.matcher.ElementMatcher;
import net.bytebuddy.matcher.ElementMatchers;

/**
 * The natives a Java user would count with Byte Buddy instead of this tool:
 * each native of a class loaded by a class loader other than the JDK's own
 * (the boot and platform loaders) is renamed with this agent's own prefix
 * (Byte Buddy's rebase with a native method prefix) and the old name becomes
 * a method that adds one to the native's own LongAdder and calls the renamed
 * one. The adder is found by an index that Byte Buddy writes into the advice
 * as a constant, so a call reads no map.
 *
 * Options, comma-separated: include=PACKAGE-OR-CLASS-PREFIX (any number; none:
 * every class) and report=PATH (else standard error). At exit one line per
 * native called: "count class.method(parameter types)", sorted by name.
 */
public final class PeerAgent {
    /** Where Byte Buddy renames each native; not the tolvarin agent's. */
    static final String PREFIX = "bytebuddy_peer_";

    private PeerAgent() {}

    /** The advice, inlined into each native's new method. */
    public static final class Count {
        private Count() {}

        @Advice.OnMethodEnter
        static void enter(@Counters.Slot int slot) {
            Counters.adders[slot].increment();
        }
    }

    public static void premain(String arguments, Instrumentation instrumentation) {
        List<String> includes = new ArrayList<>();
        String report = null;
        for (String option : arguments == null || arguments.isEmpty() ? new String[0] : arguments.split(",")) {
            if (option.startsWith("include=")) {
                includes.add(option.substring("include=".length()));
            } else if (option.startsWith("report=")) {
                report = option.substring("report=".length());
            } else {
                System.err.println("PeerAgent: option " + option + ": unknown (the options: include=PREFIX, report=PATH)");
                System.exit(2);
            }
        }
        Advice count = Advice.withCustomMapping()
                .bind(Counters.Slot.class, (instrumentedType, instrumentedMethod, assigner, argumentHandler, sort) ->
                        new Advice.OffsetMapping.Target.ForStackManipulation(IntegerConstant.forValue(
                                Counters.slot(name(instrumentedType, instrumentedMethod)))))
                .to(Count.class);
        new AgentBuilder.Default()
                .enableNativeMethodPrefix(PREFIX)
                // The JDK's own loaders do not see this agent's classes.
                .ignore(ElementMatchers.any(), ElementMatchers.isBootstrapClassLoader()
                        .or(ElementMatchers.is(ClassLoader.getPlatformClassLoader())))
                .or(ElementMatchers.nameStartsWith("net.bytebuddy."))
                .type(included(includes).and(ElementMatchers.declaresMethod(ElementMatchers.isNative())))
                .transform((builder, type, loader, module, domain) ->
                        builder.method(ElementMatchers.isNative()).intercept(count.wrap(SuperMethodCall.INSTANCE)))
                .installOn(instrumentation);
        final String path = report;
        Runtime.getRuntime().addShutdownHook(new Thread(() -> report(path), "PeerAgent report"));
    }

    /** The native's name as a report names it: class.method(type, type). */
    private static String name(TypeDescription type, MethodDescription method) {
        StringBuilder name = new StringBuilder(type.getName()).append('.').append(method.getInternalName()).append('(');
        String separator = "";
        for (TypeDescription parameter : method.getParameters().asTypeList().asErasures()) {
            name.append(separator).append(parameter.getActualName());
            separator = ", ";
        }
        return name.append(')').toString();
    }

    private static ElementMatcher.Junction<TypeDescription> included(List<String> includes) {
        if (includes.isEmpty()) {
            return ElementMatchers.any();
        }
        ElementMatcher.Junction<TypeDescription> any = ElementMatchers.none();
        for (String include : includes) {
            any = any.or(ElementMatchers.nameStartsWith(include));
        }
        return any;
    }

    private static void report(String path) {
        String text = Counters.text();
        if (path == null) {
            System.err.print(text);
            return;
        }
        try (Writer out = new OutputStreamWriter(new FileOutputStream(path), StandardCharsets.UTF_8)) {
            out.write(text);
        } catch (IOException e) {
            System.err.println("PeerAgent: report=" + path + ": not written (" + e.getMessage() + ")");
        }
    }
}
