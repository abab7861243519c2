import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.net.URI;
import java.nio.file.FileSystem;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.stream.Stream;

/**
 * What reflection shows in public of java.base's classes with natives, as a
 * program or a library that lists a class's methods sees it: for each such
 * class (the jrt file system's order), how many public methods and fields it
 * has, its own and inherited.
 */
public class ImageApi {
    public static void main(String[] args) throws Exception {
        FileSystem jrt = FileSystems.getFileSystem(URI.create("jrt:/"));
        Path base = jrt.getPath("/modules/java.base");
        try (Stream<Path> files = Files.walk(base)) {
            for (Path file : (Iterable<Path>) files::iterator) {
                String name = base.relativize(file).toString();
                if (!name.endsWith(".class") || name.equals("module-info.class")) continue;
                // The boot loader's, not initialised.
                Class<?> type = Class.forName(name.substring(0, name.length() - ".class".length()).replace('/', '.'),
                                              false, null);
                if (declaresNatives(type)) {
                    System.out.println(type.getName() + ": " + type.getMethods().length + " public methods, "
                                       + type.getFields().length + " public fields");
                }
            }
        }
    }

    private static boolean declaresNatives(Class<?> type) {
        for (Method method : type.getDeclaredMethods()) {
            if (Modifier.isNative(method.getModifiers())) return true;
        }
        return false;
    }
}
