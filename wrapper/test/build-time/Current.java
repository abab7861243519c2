// A program of current Java, compiled for release 25 by the tests: records, a
// sealed interface and a pattern switch, string concatenation by
// invokedynamic, a static initializer whose branches join a Circle and a
// Square (their stack map frame names the common superclass), and native
// methods, static and instance, for the wrapping tool, one with an annotation
// and a parameter name (compiled with -parameters) that reflection shows as
// declared. Then it runs Shapes.
public final class Current {
    sealed interface Shape permits Circle, Square {}

    record Circle(double radius) implements Shape {}

    record Square(int side) implements Shape {}

    static {
        System.loadLibrary("shapes");
    }

    static final Shape DEFAULT = Boolean.getBoolean("tolvarin.big") ? new Circle(20) : new Square(1);

    @Deprecated(since = "25")
    static native int area(int side);

    native String describe(String what);

    static String measure(Shape shape) {
        return switch (shape) {
            case Circle c when c.radius() > 10 -> "large circle";
            case Circle c -> "circle of " + c.radius();
            case Square s -> "square of area " + area(s.side());
        };
    }

    public static void main(String[] args) throws NoSuchMethodException {
        System.out.println("default: " + measure(DEFAULT));
        System.out.println(measure(new Circle(2.5)));
        System.out.println(measure(new Square(4)));
        System.out.println(measure(new Circle(11)));
        System.out.println(new Current().describe("record " + new Square(3)));
        java.lang.reflect.Method area = Current.class.getDeclaredMethod("area", int.class);
        System.out.println("area: " + area.getAnnotation(Deprecated.class).since() + ", " + area.getParameters()[0]);
        Shapes.main(args);
    }
}
