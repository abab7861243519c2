package org.tolvarin.wrapper.maven;

import java.io.File;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

import org.apache.maven.artifact.Artifact;
import org.apache.maven.plugin.AbstractMojo;
import org.apache.maven.plugin.MojoFailureException;
import org.apache.maven.plugins.annotations.LifecyclePhase;
import org.apache.maven.plugins.annotations.Mojo;
import org.apache.maven.plugins.annotations.Parameter;
import org.apache.maven.plugins.annotations.ResolutionScope;
import org.apache.maven.project.MavenProject;
import org.tolvarin.wrapper.InvalidOption;
import org.tolvarin.wrapper.NativeWrapper;
import org.tolvarin.wrapper.Option;
import org.tolvarin.wrapper.Refusal;
import org.tolvarin.wrapper.WrapOptions;

/**
 * Wraps native methods in the build: those of the project's own classes, in
 * {@code target/classes} in place, and those of each dependency named in
 * {@code artifacts}, into {@code target/native-wrapper/} under the
 * dependency's own file name. The same code as {@code java -jar
 * native-wrapper.jar} runs, with the same one-line refusals, which fail the
 * build. The wrapped classes run with the tolvarin agent loaded
 * ({@code -agentpath:}); a project without natives builds as before.
 */
@Mojo(name = "wrap", defaultPhase = LifecyclePhase.PROCESS_CLASSES, threadSafe = true,
      requiresDependencyResolution = ResolutionScope.RUNTIME)
public class WrapMojo extends AbstractMojo {
    /** The project being built. */
    @Parameter(defaultValue = "${project}", readonly = true, required = true)
    private MavenProject project;

    /** The project's classes, wrapped in place. */
    @Parameter(defaultValue = "${project.build.outputDirectory}", readonly = true, required = true)
    private File classes;

    /** Where the wrapped dependencies go, each under its own file name. */
    @Parameter(defaultValue = "${project.build.directory}/native-wrapper", required = true)
    private File outputDirectory;

    /** The dependencies to wrap as well, each as {@code groupId:artifactId}. */
    @Parameter
    private List<String> artifacts = new ArrayList<>();

    /**
     * Classes copied unchanged: a binary class name (with its nested classes),
     * {@code package.*} (its classes) or {@code package.**} (with its
     * subpackages).
     */
    @Parameter
    private List<String> excludes = new ArrayList<>();

    /** Whether the wrappers also record a Flight Recorder event for each call. */
    @Parameter(property = "native-wrapper.jfr", defaultValue = "false")
    private boolean jfr;

    /** Whether the wrappers also sum the wall time spent in each native. */
    @Parameter(property = "native-wrapper.time", defaultValue = "false")
    private boolean time;

    /** Leaves everything unwrapped. */
    @Parameter(property = "native-wrapper.skip", defaultValue = "false")
    private boolean skip;

    /** Creates the goal; Maven sets its parameters. */
    public WrapMojo() {}

    @Override
    public void execute() throws MojoFailureException {
        if (skip) {
            getLog().info("Skipped: nothing is wrapped");
            return;
        }
        WrapOptions options = options();
        List<Artifact> chosen = new ArrayList<>();
        for (String name : artifacts) chosen.add(dependency(name));
        if (classes.isDirectory()) wrap(classes.toPath(), classes.toPath(), options);
        for (Artifact artifact : chosen) {
            wrap(artifact.getFile().toPath(), outputDirectory.toPath().resolve(artifact.getFile().getName()), options);
        }
    }

    /** The goal's parameters as the tool's options. */
    private WrapOptions options() throws MojoFailureException {
        try {
            WrapOptions options = jfr ? WrapOptions.defaults().with(Option.JFR, null) : WrapOptions.defaults();
            if (time) options = options.with(Option.TIME, null);
            for (String pattern : excludes) options = options.with(Option.EXCLUDE, pattern);
            return options;
        } catch (InvalidOption invalid) {
            throw new MojoFailureException(invalid.getMessage(), invalid);
        }
    }

    /** The resolved dependency named groupId:artifactId. */
    private Artifact dependency(String name) throws MojoFailureException {
        String[] parts = name.split(":", -1);
        if (parts.length != 2 || parts[0].isEmpty() || parts[1].isEmpty()) {
            throw new MojoFailureException("artifacts: " + name + ": not groupId:artifactId");
        }
        for (Artifact artifact : project.getArtifacts()) {
            if (artifact.getGroupId().equals(parts[0]) && artifact.getArtifactId().equals(parts[1])) {
                if (artifact.getFile() == null) {
                    throw new MojoFailureException("artifacts: " + name + ": the dependency has no file");
                }
                return artifact;
            }
        }
        throw new MojoFailureException("artifacts: " + name + ": not a runtime dependency of " + project.getId());
    }

    private void wrap(Path input, Path output, WrapOptions options) throws MojoFailureException {
        try {
            int wrapped = NativeWrapper.wrap(input, output, options, note -> getLog().warn(note));
            if (wrapped > 0 || !input.equals(output)) {
                getLog().info("Wrapped " + wrapped + " native methods into " + output);
            }
        } catch (Refusal refusal) {
            throw new MojoFailureException(refusal.getMessage(), refusal);
        }
    }
}
