// One trivial static native, for the call-rate benchmark and the test that
// counts calls from many threads.
public final class Ids {
    static {
        System.loadLibrary("ids");
    }

    private Ids() {}

    static native int id(int x);
}
