package org.tolvarin.wrapper.maven;

import java.io.File;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

import org.apache.maven.artifact.Artifact;
import org.apache.maven.plugin.AbstractMojo;
import org.apache.maven.plugin.MojoFailureException;
import org.apache.maven.plugins.annotations.Component;
import org.apache.maven.plugins.annotations.LifecyclePhase;
import org.apache.maven.plugins.annotations.Mojo;
import org.apache.maven.plugins.annotations.Parameter;
import org.apache.maven.plugins.annotations.ResolutionScope;
import org.apache.maven.project.MavenProject;
import org.apache.maven.project.MavenProjectHelper;
import org.tolvarin.wrapper.InvalidOption;
import org.tolvarin.wrapper.NativeWrapper;
import org.tolvarin.wrapper.Option;
import org.tolvarin.wrapper.Refusal;
import org.tolvarin.wrapper.WrapOptions;

/**
 * Wraps native methods in the build, beside what the build makes: the
 * project's own classes into {@code target/wrapped-classes}, its jar into a
 * second jar with the classifier {@code wrapped}, attached to the project (so
 * that {@code install} and {@code deploy} carry it), and each dependency named
 * in {@code artifacts} into {@code target/native-wrapper/} under the
 * dependency's own file name. {@code target/classes} and the project's own jar
 * stay as the build made them, so the project's tests and the jar it ships run
 * without the agent as before; with {@code inPlace} they are wrapped
 * themselves instead. The same code as {@code java -jar native-wrapper.jar}
 * runs, with the same one-line refusals, which fail the build. The wrapped
 * classes run with the tolvarin agent loaded ({@code -agentpath:}).
 */
@Mojo(name = "wrap", defaultPhase = LifecyclePhase.PACKAGE, threadSafe = true,
      requiresDependencyResolution = ResolutionScope.RUNTIME)
public class WrapMojo extends AbstractMojo {
    /** The project being built. */
    @Parameter(defaultValue = "${project}", readonly = true, required = true)
    private MavenProject project;

    /** Attaches the wrapped jar to the project. */
    @Component
    private MavenProjectHelper projectHelper;

    /** The project's classes, as the build compiled them. */
    @Parameter(defaultValue = "${project.build.outputDirectory}", readonly = true, required = true)
    private File classes;

    /** Where the project's classes go wrapped (unless {@code inPlace}). */
    @Parameter(property = "native-wrapper.wrappedClassesDirectory",
               defaultValue = "${project.build.directory}/wrapped-classes", required = true)
    private File wrappedClassesDirectory;

    /** The classifier of the wrapped jar, attached beside the project's own (unless {@code inPlace}). */
    @Parameter(property = "native-wrapper.classifier", defaultValue = "wrapped", required = true)
    private String classifier;

    /**
     * Wraps {@code target/classes}, and the project's jar if the build has
     * made it already, in place; nothing is attached. Bound to
     * {@code process-classes}, the jar is then packed from the wrapped classes.
     */
    @Parameter(property = "native-wrapper.inPlace", defaultValue = "false")
    private boolean inPlace;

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
        if (inPlace) {
            wrapInPlace(options);
        } else {
            wrapAside(options);
        }
        for (Artifact artifact : chosen) {
            wrap(artifact.getFile().toPath(), outputDirectory.toPath().resolve(artifact.getFile().getName()), options);
        }
    }

    /** The classes and the project's jar wrapped into files of their own, the jar attached. */
    private void wrapAside(WrapOptions options) throws MojoFailureException {
        if (classes.isDirectory()) wrap(classes.toPath(), wrappedClassesDirectory.toPath(), options);
        File jar = projectJar();
        if (jar == null) {
            getLog().info("No jar of the project (packaging " + project.getPackaging()
                          + ", or the goal runs before package): no wrapped jar attached");
            return;
        }
        String name = project.getBuild().getFinalName() + "-" + classifier + ".jar";
        File wrapped = new File(project.getBuild().getDirectory(), name);
        wrap(jar.toPath(), wrapped.toPath(), options);
        projectHelper.attachArtifact(project, "jar", classifier, wrapped);
        getLog().info("Attached " + name + " (classifier " + classifier + ") beside " + jar.getName()
                      + ", which stays unwrapped");
    }

    /** The classes, and the project's jar if there is one already, wrapped themselves. */
    private void wrapInPlace(WrapOptions options) throws MojoFailureException {
        if (classes.isDirectory()) wrap(classes.toPath(), classes.toPath(), options);
        File jar = projectJar();
        if (jar != null) wrap(jar.toPath(), jar.toPath(), options);
    }

    /** The project's own jar, if the build has made one (packaging jar, from the package phase on). */
    private File projectJar() {
        File file = project.getArtifact().getFile();
        return file != null && file.isFile() && file.getName().endsWith(".jar") ? file : null;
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
