// Native calls from shutdown hooks of the program's own, made while the
// report's hook runs too: they are in the report.
public final class HookCalls {
    private HookCalls() {}

    public static void main(String[] args) throws Exception {
        Ids.id(1);
        for (int i = 0; i < 2; ++i) {
            Runtime.getRuntime().addShutdownHook(new Thread(() -> {
                try {
                    Thread.sleep(200);  // longer than the report takes to print
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                }
                Ids.id(2);
            }));
        }
        System.out.println("exiting");
    }
}
