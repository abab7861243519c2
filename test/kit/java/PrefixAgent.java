import java.lang.instrument.ClassFileTransformer;
import java.lang.instrument.Instrumentation;

// The java.lang.instrument route to a native method prefix, for comparison
// with the tolvarin agent: a -javaagent whose premain registers the prefix.
public final class PrefixAgent {
    private PrefixAgent() {}

    public static void premain(String options, Instrumentation instrumentation) {
        // The prefix belongs to a registered transformer; this one changes no class.
        ClassFileTransformer transformer = new ClassFileTransformer() {};
        instrumentation.addTransformer(transformer);
        instrumentation.setNativeMethodPrefix(transformer, "zorvek_lumtrax_");
    }
}
