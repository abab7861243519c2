// Says it is up, then runs until its standard input ends.
public final class Waiter {
    public static void main(String[] args) throws Exception {
        System.out.println("ready");
        System.out.flush();
        while (System.in.read() != -1) {
        }
        System.out.println("done");
    }
}
