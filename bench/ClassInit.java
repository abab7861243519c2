import java.io.File;
import java.net.URL;
import java.net.URLClassLoader;

/**
 * One measurement of class initialisation: loads the class path CLASSPATH
 * in a class loader of its own, initialises FIRST (which sets the hook up,
 * in a wrapped jar), then times initialising (loading, verifying, running
 * the static initializer of) each class of CLASSES, and prints the
 * nanoseconds that took.
 *
 * Usage: java ClassInit CLASSPATH FIRST CLASS...
 */
public final class ClassInit {
    private ClassInit() {}

    public static void main(String[] args) throws Exception {
        String[] parts = args[0].split(File.pathSeparator);
        URL[] urls = new URL[parts.length];
        for (int i = 0; i < parts.length; ++i) urls[i] = new File(parts[i]).toURI().toURL();
        try (URLClassLoader loader = new URLClassLoader(urls, ClassInit.class.getClassLoader())) {
            Class.forName(args[1], true, loader);
            long start = System.nanoTime();
            for (int i = 2; i < args.length; ++i) Class.forName(args[i], true, loader);
            System.out.println(System.nanoTime() - start);
        }
    }
}
