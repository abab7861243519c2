// Native methods as class instrumentation leaves them: each renamed to the
// prefix plus its name, with a non-native wrapper under the old name. The
// native library implements only the old names: twice through its exported
// JNI symbol, square through RegisterNatives in JNI_OnLoad. They bind only
// when the VM knows the prefix.
public final class PrefixedNatives {
    static {
        System.loadLibrary("prefixednatives");
    }

    private static native int zorvek_lumtrax_twice(int x);

    static int twice(int x) {
        return zorvek_lumtrax_twice(x);
    }

    private static native int zorvek_lumtrax_square(int x);

    static int square(int x) {
        return zorvek_lumtrax_square(x);
    }

    public static void main(String[] args) {
        boolean bound = true;
        try {
            System.out.println("symbol lookup: twice(21) = " + twice(21));
        } catch (UnsatisfiedLinkError e) {
            System.out.println("symbol lookup: " + e.getClass().getName());
            bound = false;
        }
        try {
            System.out.println("RegisterNatives: square(12) = " + square(12));
        } catch (UnsatisfiedLinkError e) {
            System.out.println("RegisterNatives: " + e.getClass().getName());
            bound = false;
        }
        System.exit(bound ? 0 : 1);
    }
}
