package org.tolvarin.wrapper.cli;

import java.io.PrintStream;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Map;
import java.util.Objects;

import org.tolvarin.wrapper.ImageOptions;
import org.tolvarin.wrapper.NativeWrapper;
import org.tolvarin.wrapper.Option;
import org.tolvarin.wrapper.Refusal;

/**
 * {@code image --jdk JDK [--agent LIBRARY] [--modules M,...] [--time] [--exclude PATTERN]... IMAGE}:
 * {@link NativeWrapper#image}.
 */
final class ImageCommand extends Command {
    /** The flag of the JDK to make the image of. */
    static final String JDK = "--jdk";

    /** Its words, checked: the JDK, the image and the options. */
    static final class Arguments {
        private final Path jdk;
        private final Path image;
        private final ImageOptions options;

        Arguments(Path jdk, Path image, ImageOptions options) {
            this.jdk = jdk;
            this.image = image;
            this.options = options;
        }

        public Path jdk() {
            return jdk;
        }

        public Path image() {
            return image;
        }

        public ImageOptions options() {
            return options;
        }

        @Override
        public boolean equals(Object o) {
            if (!(o instanceof Arguments)) return false;
            Arguments other = (Arguments) o;
            return Objects.equals(jdk, other.jdk) && Objects.equals(image, other.image)
                   && Objects.equals(options, other.options);
        }

        @Override
        public int hashCode() {
            return Objects.hash(jdk, image, options);
        }

        @Override
        public String toString() {
            return "Arguments[jdk=" + jdk + ", image=" + image + ", options=" + options + "]";
        }
    }

    ImageCommand() {
        super("image", Arrays.asList(Option.AGENT, Option.MODULES, Option.TIME, Option.EXCLUDE), Collections.singletonMap(JDK, "a JDK"));
    }

    @Override
    String usage() {
        return String.join("\n",
            "usage: " + RUN + " image --jdk JDK " + optionsSynopsis() + " IMAGE",
            "Makes IMAGE, a run-time image of the modules of JDK with their natives wrapped, the",
            "JDK's own included. It runs with the tolvarin agent loaded: --agent puts it inside.",
            "  --jdk JDK          the JDK's home, with its jlink",
            "  IMAGE              the image's folder, which must not exist",
            "") + optionsHelp();
    }

    /** The JDK and the image, then the options checked, in order. */
    Arguments arguments(Words words) throws UsageError, Refusal {
        List<String> paths = words.paths();
        String jdk = words.named().get(JDK);
        if (jdk == null) throw new UsageError(JDK + " JDK is needed");
        if (paths.size() != 1) throw new UsageError(paths.isEmpty() ? "an IMAGE is needed" : "too many arguments");
        ImageOptions options = fill(ImageOptions.defaults(), words.options(), ImageOptions::with);
        return new Arguments(path(jdk), path(paths.get(0)), options);
    }

    @Override
    int run(Words words, PrintStream out, PrintStream err) throws UsageError, Refusal {
        Arguments arguments = arguments(words);
        int wrapped = NativeWrapper.image(arguments.jdk(), arguments.image(), arguments.options(), notes(err));
        out.println(TOOL + "wrapped " + wrapped + " native methods into " + arguments.image());
        return 0;
    }
}
