package gen2;

/** The second version: one native more. */
public class X {
    static {
        System.load(System.getProperty("twice.library." + X.class.getClassLoader().getName()));
    }

    public static native int fast(int x);

    public static native int extra();

    public static int run() {
        return fast(1) + extra();
    }
}
