import java.util.Arrays;

// Native methods of several shapes, for the wrapping tool to rewrite. The
// native library implements each under its own name; "registered" is bound
// with RegisterNatives in JNI_OnLoad, the rest by JNI symbol lookup.
public final class Shapes {
    static {
        System.loadLibrary("shapes");
    }

    private final int base;

    Shapes(int base) {
        this.base = base;
    }

    static native int add(int a, int b);

    static native long mix(byte b, short s, char c, int i, long l, float f, double d, boolean z);

    static native double scale(double x, float factor);

    native int offset(int x);

    native String greet(String name);

    static native int[] reversed(int[] values);

    static native byte[] utf8(String text);

    static native boolean isEmpty(Object[] values);

    static native void increment(int[] cell);

    static native char upper(char c);

    private static native int registered(int x);

    public static void main(String[] args) {
        Shapes shapes = new Shapes(100);
        System.out.println("add(2, 3) = " + add(2, 3));
        System.out.println("add(-7, 7) = " + add(-7, 7));
        System.out.println("mix = " + mix((byte) 1, (short) 2, 'A', 4, 1L << 40, 2.5f, 1e3, true));
        System.out.println("scale(1.5, 2) = " + scale(1.5, 2f));
        System.out.println("offset(5) = " + shapes.offset(5));
        System.out.println("greet = " + shapes.greet("tolvarin"));
        System.out.println("reversed = " + Arrays.toString(reversed(new int[] {1, 2, 3})));
        System.out.println("utf8 = " + Arrays.toString(utf8("abc")));
        System.out.println("isEmpty = " + isEmpty(new Object[0]) + " " + isEmpty(new Object[] {shapes}));
        int[] cell = {41};
        increment(cell);
        System.out.println("increment = " + cell[0]);
        System.out.println("upper = " + upper('q'));
        System.out.println("registered(6) = " + registered(6));
    }
}
