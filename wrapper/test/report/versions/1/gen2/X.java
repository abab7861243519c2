package gen2;

/** The first version of a class that two folders named classes hold. */
public class X {
    static {
        System.load(System.getProperty("twice.library." + X.class.getClassLoader().getName()));
    }

    public static native int fast(int x);

    public static int run() {
        return fast(1) + fast(2);
    }
}
