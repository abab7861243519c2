import java.io.File;
import java.net.URL;
import java.net.URLClassLoader;
import java.util.ArrayList;
import java.util.Enumeration;
import java.util.List;
import java.util.jar.JarEntry;
import java.util.jar.JarFile;

/**
 * Loads every class of the jars, not initialised, in LOADERS class loaders of
 * their own: what the tool as a Java agent transforms, without the library's
 * native code. Prints how many loaded and how many could not (a class whose
 * dependency is not there), which must be the same wrapped or not.
 *
 * <p>Usage: java LoadAll LOADERS JAR...
 */
public final class LoadAll {
    public static void main(String[] args) throws Exception {
        int loaders = Integer.parseInt(args[0]);
        URL[] urls = new URL[args.length - 1];
        List<String> names = new ArrayList<>();
        for (int i = 1; i < args.length; ++i) {
            urls[i - 1] = new File(args[i]).toURI().toURL();
            try (JarFile jar = new JarFile(args[i])) {
                for (Enumeration<JarEntry> e = jar.entries(); e.hasMoreElements();) {
                    String name = e.nextElement().getName();
                    if (name.endsWith(".class") && !name.endsWith("module-info.class")) {
                        names.add(name.substring(0, name.length() - 6).replace('/', '.'));
                    }
                }
            }
        }
        int loaded = 0, failed = 0;
        for (int l = 0; l < loaders; ++l) {
            ClassLoader loader = new URLClassLoader(urls, LoadAll.class.getClassLoader());
            for (String name : names) {
                try {
                    Class.forName(name, false, loader);
                    ++loaded;
                } catch (ClassNotFoundException | LinkageError e) {
                    ++failed;
                }
            }
        }
        System.out.println(loaded + " loaded, " + failed + " not");
    }
}
