package org.tolvarin.wrapper;

import java.nio.charset.Charset;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Collections;
import java.util.List;

import org.tolvarin.wrapper.common.JavaRelease;
import org.tolvarin.wrapper.common.Messages;
import org.tolvarin.wrapper.engine.Engine;
import org.tolvarin.wrapper.jdk.JdkImage;
import org.tolvarin.wrapper.report.Reports;

/**
 * The tool, from code: wraps the native methods of compiled classes. Each
 * native method {@code m} becomes the native {@code zorvek_lumtrax_m}, with
 * the same descriptor and flags, and a non-native {@code m} with that
 * descriptor and those flags counts the call and calls the renamed native.
 * The wrapped classes run with the tolvarin agent loaded
 * ({@code -agentpath:}), which registers the prefix so that the renamed
 * natives bind to the existing native code; the runtime that the wrappers
 * call is written into the output, in a package of the wrapped classes.
 *
 * <p>Whatever a user's data or the VM relies on is kept: each rewritten class
 * that declares no {@code serialVersionUID} gets the one that serialization
 * computed for the original; a signed jar loses its signature, which no
 * rewritten class can keep, and the tool says so; a jar with nothing to wrap
 * is copied byte for byte. Every refusal is one line naming the file, with
 * nothing written. {@code java -jar} runs the same through
 * {@code org.tolvarin.wrapper.cli.Main}, the Maven plugin through this class.
 * The reports that wrapped programs write as JSON it reads, merges and
 * renders ({@link #report}).
 */
public final class NativeWrapper {
    /**
     * The oldest Java the image command runs on: it reads the JDK's modules
     * through the run-time image's file system of another JDK (java.home),
     * which Java 8 has not, and runs that JDK's jlink; the other commands run
     * on Java 8.
     */
    static final int IMAGE_RELEASE = 11;
    private NativeWrapper() {}

    /**
     * Wraps the native methods of the classes in {@code input} (a jar, a
     * web application's war, or a folder of classes or of jars) into
     * {@code output} (a jar if its name ends in {@code .jar} or {@code .war},
     * else a folder), and returns how many were wrapped. The jars inside
     * that a launcher or a container puts on a class path
     * ({@code BOOT-INF/lib/}, {@code WEB-INF/lib/}, {@code lib/}) and every
     * jar of a folder are wrapped in their places. It never exits the VM: a
     * refusal is thrown, one line naming the file, with nothing written.
     *
     * @param input    a jar, or a folder of classes or jars
     * @param output   the jar or folder to write
     * @param options the exclude patterns, jfr, time
     * @param notes   where the notes go
     * @return the number of native methods wrapped
     * @throws Refusal when the input cannot be wrapped or the output not written
     */
    public static int wrap(Path input, Path output, WrapOptions options, Notes notes) throws Refusal {
        return wrap(Collections.singletonList(input), output, options, notes);
    }

    /**
     * Wraps each input as {@link #wrap(Path, Path, WrapOptions, Notes)} does;
     * several go into the folder {@code output}, each under its own file
     * name, all or nothing.
     *
     * @param inputs   jars and folders, of different file names, at least one
     * @param output   the jar or folder to write (a folder for several inputs)
     * @param options the exclude patterns, jfr, time
     * @param notes   where the notes go
     * @return the number of native methods wrapped
     * @throws Refusal when an input cannot be wrapped or the output not written
     */
    public static int wrap(List<Path> inputs, Path output, WrapOptions options, Notes notes) throws Refusal {
        if (inputs.isEmpty()) throw new Refusal("no input given");
        for (Path input : inputs) {
            if (!Files.exists(input)) throw new Refusal(input + ": no such directory or jar");
        }
        try {
            return new Engine(options, notes).run(inputs, output);
        } catch (OutOfMemoryError e) {
            throw outOfMemory(inputs.get(0));
        } catch (RuntimeException e) {
            throw new Refusal(inputs.get(0) + ": " + Messages.printable(e.toString()));
        }
    }

    /**
     * Makes a run-time image of the JDK's modules (those of
     * {@code options.modules()} and those they need, else all) with their
     * natives wrapped, the JDK's own included, into {@code image}, which
     * must not exist; with {@code options.agent()} the image carries the
     * agent and starts it itself.
     *
     * @param jdk      a JDK's home, with jlink
     * @param image    the image's folder
     * @param options the modules, the agent, the exclude patterns
     * @param notes   where the notes go
     * @return the number of native methods wrapped
     * @throws Refusal when the image cannot be made, with nothing left behind, or the tool runs on a Java older
     *                than 11
     */
    public static int image(Path jdk, Path image, ImageOptions options, Notes notes) throws Refusal {
        if (JavaRelease.current() < IMAGE_RELEASE) {
            throw new Refusal("the image command runs on Java " + IMAGE_RELEASE + " or later (this is Java "
                              + JavaRelease.current() + "), which reads a JDK's modules and runs its jlink");
        }
        if (!Files.isDirectory(jdk)) throw new Refusal(jdk + ": no such directory (--jdk names a JDK's home)");
        try {
            return JdkImage.make(jdk, image, options, notes);
        } catch (OutOfMemoryError e) {
            throw outOfMemory(jdk);
        } catch (RuntimeException e) {
            throw new Refusal(jdk + ": " + Messages.printable(e.toString()));
        }
    }

    /**
     * Reads the reports that wrapped programs wrote as JSON (format 2, by
     * their content, whatever their names), merges them (each native's calls
     * added up, a count per run), and writes {@code output} in the form its
     * name asks for: {@code .json} the merged report, {@code .csv} a table,
     * {@code .html} or {@code .htm} a page, else text; whole, or not at all.
     *
     * @param reports the report files, in the order their runs are listed
     * @param output  the file to write
     * @param notes   where the notes go
     * @return how many runs the output holds
     * @throws Refusal when a report cannot be read or the output not written, in one line naming the file
     */
    public static int report(List<Path> reports, Path output, Notes notes) throws Refusal {
        return reporting(reports, () -> Reports.write(reports, output, notes));
    }

    /**
     * Reads and merges the reports as {@link #report(List, Path, Notes)}
     * does, and gives them as text.
     *
     * @param reports the report files
     * @param charset the encoding the text is written in (whether it has the micro sign)
     * @param notes   where the notes go
     * @return the text
     * @throws Refusal when a report cannot be read, in one line naming the file
     */
    public static String reportText(List<Path> reports, Charset charset, Notes notes) throws Refusal {
        return reporting(reports, () -> Reports.text(reports, charset, notes));
    }

    /** A job on reports. */
    @FunctionalInterface
    private interface ReportJob<T> {
        T run() throws Refusal;
    }

    /** A job on reports, at least one, what it could not do refused naming the first, as wrap and image do. */
    private static <T> T reporting(List<Path> reports, ReportJob<T> job) throws Refusal {
        if (reports.isEmpty()) throw new Refusal("no report given");
        try {
            return job.run();
        } catch (OutOfMemoryError e) {
            throw outOfMemory(reports.get(0));
        } catch (RuntimeException e) {
            throw new Refusal(reports.get(0) + ": " + Messages.printable(e.toString()));
        }
    }

    /** What running out of heap is told, naming the input. */
    private static Refusal outOfMemory(Object input) {
        return new Refusal(input + ": out of memory with at most " + (Runtime.getRuntime().maxMemory() >> 20)
                           + " MiB of heap (java -Xmx)");
    }
}
