// The tool at build time, on the build JDK and on JDK 24 or later, on the
// layouts programs ship in: an executable jar with Debian's zstd-jni in
// BOOT-INF/lib/ (stored), a web application (WEB-INF/classes/ and a
// deflated WEB-INF/lib/ jar), a distribution's folder of jars, several
// inputs into one folder, the jars inside a jar that the tool does not open
// (said in one line), and what it refuses with several inputs or jars
// inside, in one line with nothing written. Each archive is made here with
// zip and run by a launcher of its own (org.example.layouts.Launcher: the
// classes folder read in place, the jars inside taken out), without the
// tool and wrapped with the agent; a jar wrapped inside another is the jar
// wrapped alone, byte for byte.

#include <stdlib.h>

#include <string>
#include <vector>

#include "../common/tool_kit.h"

namespace {

const std::string kLayouts = TOLVARIN_FIXTURES "/layouts.jar";
const std::string kIds = kBin + "/ids.jar", kShapesClasses = kBin + "/shapes-classes";
const std::string kZstdClass = kFx + "/classes/org/example/libraries/Zstd.class";
const std::string kLibraryPath = "-Djava.library.path=" + kBin + ":" TOLVARIN_DEBIAN_JNI;
const std::vector<std::string> kLaunch = {kLibraryPath, "--enable-native-access=ALL-UNNAMED", "-cp",
                                          kLayouts, "org.example.layouts.Launcher"};

// Runs a shell command in `dir`; true when it succeeded.
bool Sh(const std::string &dir, const std::string &command) {
    return system(("cd '" + dir + "' && " + command).c_str()) == 0;
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// A jar's entries in order, a line each: stored or deflated, the CRC, the name.
std::vector<std::string> Listing(const std::string &jar) {
    Result listed = Java({"-cp", kLayouts, "org.example.layouts.ListEntries", jar});
    EXPECT_EQ(listed.status, 0) << listed.err;
    return Lines(listed.out);
}

std::string Name(const std::string &line) { return line.substr(line.rfind(' ') + 1); }
std::string Method(const std::string &line) { return line.substr(0, line.find(' ')); }

// Whether two files hold the same bytes.
bool Same(const std::string &one, const std::string &other) {
    return system(("cmp -s '" + one + "' '" + other + "'").c_str()) == 0;
}

// The names in a folder, hidden ones too, one a line.
std::string Names(const std::string &dir) { return RunToEnd({"ls", "-A", dir}).out; }

class BuildTimeLayouts : public ToolTest {
protected:
    // `input` wrapped alone into `output`: how many natives that is.
    long WrappedAlone(const std::string &input, const std::string &output) {
        Result result = Wrap({input, output});
        EXPECT_EQ(result.status, 0) << result.err;
        const std::string head = "NativeWrapper: wrapped ";
        EXPECT_EQ(result.out.rfind(head, 0), 0u) << result.out;
        return result.out.rfind(head, 0) == 0 ? std::stol(result.out.substr(head.size())) : -1;
    }
    // Zstd on the class path with this zstd-jni wrapped, on the agent: its report.
    std::string ZstdReport(const std::string &wrapped) {
        Result run = Java({kAgent, "-cp", kPrograms + ":" + wrapped, "org.example.libraries.Zstd"});
        EXPECT_EQ(run.out, std::string(kConfirmed) + kLibraries[0].results);
        ExpectReport(run.err, {"zstd-jni.jar"});
        return run.err;
    }
};

INSTANTIATE_TEST_SUITE_P(, BuildTimeLayouts, testing::ValuesIn(ToolJavas()), ToolJavaName);

std::string Wrote(long natives, const std::string &output) {
    return "NativeWrapper: wrapped " + std::to_string(natives) + " native methods into " + output + "\n";
}

// An executable jar: its manifest and index first, the program in
// BOOT-INF/classes/ (deflated), zstd-jni in BOOT-INF/lib/, stored.

TEST_P(BuildTimeLayouts, AnExecutableJarsJarInsideIsWrappedInPlaceAndStaysStored) {
    const std::string dir = Scratch(), fat = dir + "/fat.jar", wrapped = dir + "/out/fat.jar";
    ASSERT_TRUE(Sh(dir, "mkdir -p fat/META-INF fat/BOOT-INF/classes/org/example/libraries fat/BOOT-INF/lib && "
                        "printf 'Manifest-Version: 1.0\\nMain-Class: org.example.layouts.Launcher\\n' "
                        "> fat/META-INF/MANIFEST.MF && "
                        "printf 'JarIndex-Version: 1.0\\n\\nfat.jar\\norg/example/libraries\\n' > fat/META-INF/INDEX.LIST && "
                        "cp '" + kZstdClass + "' fat/BOOT-INF/classes/org/example/libraries/ && "
                        "cp '" + kZstd + "' fat/BOOT-INF/lib/ && cd fat && "
                        "zip -qX ../fat.jar META-INF/MANIFEST.MF META-INF/INDEX.LIST && "
                        "zip -qXr ../fat.jar BOOT-INF/classes && zip -qX0 ../fat.jar BOOT-INF/lib/zstd-jni.jar"));
    const std::vector<std::string> program = {"BOOT-INF/", "org.example.libraries.Zstd"};
    Result control = Java(Concat(Concat(kLaunch, {fat}), program));
    EXPECT_EQ(control.out, kLibraries[0].results);
    EXPECT_EQ(control.err, "");
    ASSERT_EQ(control.status, 0);

    const long natives = WrappedAlone(kZstd, dir + "/zstd-jni.jar");
    Result wrap = Wrap({fat, wrapped});
    EXPECT_EQ(wrap.out, Wrote(natives, wrapped));
    EXPECT_EQ(wrap.err, "");
    ASSERT_EQ(wrap.status, 0);

    // The launcher refuses a deflated jar inside: it runs, with the counts of zstd-jni wrapped alone.
    Result agent = Java(Concat(Concat(Concat({kAgent}, kLaunch), {wrapped}), program));
    EXPECT_EQ(agent.out, std::string(kConfirmed) + control.out);
    EXPECT_EQ(agent.err, ZstdReport(dir + "/zstd-jni.jar"));
    EXPECT_EQ(agent.status, 0);
    Result none = Java(Concat(Concat(kLaunch, {wrapped}), program));
    EXPECT_NE(none.err.find(kNotLoaded), std::string::npos) << none.err;
    EXPECT_EQ(none.status, 1);

    // The same entries in the same order, each stored or deflated as it was, only the jar inside changed:
    // the manifest and the index as they were, the jar inside the jar wrapped alone.
    const std::vector<std::string> before = Listing(fat), after = Listing(wrapped);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        if (Name(before[i]) == "BOOT-INF/lib/zstd-jni.jar") {
            EXPECT_EQ(Method(before[i]), "stored");
            EXPECT_EQ(Method(after[i]), "stored");
            EXPECT_NE(after[i], before[i]);
        } else {
            EXPECT_EQ(after[i], before[i]);
        }
    }
    ASSERT_TRUE(Sh(dir, "unzip -p out/fat.jar BOOT-INF/lib/zstd-jni.jar > inside.jar"));
    EXPECT_TRUE(Same(dir + "/inside.jar", dir + "/zstd-jni.jar"));
}

// A web application: Shapes in WEB-INF/classes/ (the runtime goes beside
// it), zstd-jni deflated in WEB-INF/lib/; an OUTPUT named .war is a jar.

TEST_P(BuildTimeLayouts, AWebApplicationsClassesAndLibrariesAreWrapped) {
    const std::string dir = Scratch(), war = dir + "/app.war", wrapped = dir + "/out/app.war";
    ASSERT_TRUE(Sh(dir, "mkdir -p app/WEB-INF/classes/org/example/libraries app/WEB-INF/lib && "
                        "printf '<web-app/>\\n' > app/WEB-INF/web.xml && printf 'hello\\n' > app/index.html && "
                        "cp '" + kShapesClasses + "/Shapes.class' app/WEB-INF/classes/ && "
                        "cp '" + kZstdClass + "' app/WEB-INF/classes/org/example/libraries/ && "
                        "cp '" + kZstd + "' app/WEB-INF/lib/ && cd app && "
                        "zip -qXr ../app.war WEB-INF/web.xml index.html WEB-INF/classes WEB-INF/lib"));
    const std::vector<std::string> programs = {"WEB-INF/", "Shapes", "org.example.libraries.Zstd"};
    Result control = Java(Concat(Concat(kLaunch, {war}), programs));
    EXPECT_EQ(control.out, kShapesResults + kLibraries[0].results);
    EXPECT_EQ(control.err, "");
    ASSERT_EQ(control.status, 0);

    const long natives = WrappedAlone(kZstd, dir + "/zstd-jni.jar");
    Result wrap = Wrap({war, wrapped});
    EXPECT_EQ(wrap.out, Wrote(natives + 11, wrapped));
    EXPECT_EQ(wrap.err, "");
    ASSERT_EQ(wrap.status, 0);

    Result agent = Java(Concat(Concat(Concat({kAgent}, kLaunch), {wrapped}), programs));
    EXPECT_EQ(agent.out, std::string(kConfirmed) + control.out);
    // Two blocks: the application's classes under its name, zstd-jni's under its own; the totals of both.
    const std::string alone = ZstdReport(dir + "/zstd-jni.jar");
    const std::string zstdBlock = alone.substr(0, alone.find("native calls: "));
    const std::string shapesRows = std::string(kShapesCounts).substr(0, std::string(kShapesCounts).find("native calls: "));
    const size_t zstdCalls = std::stoul(alone.substr(alone.find("native calls: ") + 14));
    const size_t zstdCalled = std::stoul(alone.substr(alone.find(", to ") + 5));
    const size_t zstdWrapped = std::stoul(alone.substr(alone.find(" of ") + 4));
    EXPECT_EQ(agent.err, "native calls in app.war:\n" + shapesRows + zstdBlock +
                             Totals(13 + zstdCalls, 11 + zstdCalled, 11 + zstdWrapped));
    EXPECT_EQ(agent.status, 0);

    // The entries in their order, each as it was but the wrapped class and jar; then the runtime, beside Shapes.
    const std::vector<std::string> before = Listing(war), after = Listing(wrapped);
    ASSERT_GT(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        const std::string name = Name(before[i]);
        EXPECT_EQ(Name(after[i]), name);
        EXPECT_EQ(Method(after[i]), Method(before[i])) << name;
        if (name == "WEB-INF/classes/Shapes.class" || name == "WEB-INF/lib/zstd-jni.jar") {
            EXPECT_NE(after[i], before[i]);
        } else {
            EXPECT_EQ(after[i], before[i]);
        }
    }
    for (size_t i = before.size(); i < after.size(); ++i) {
        EXPECT_EQ(Name(after[i]).rfind("WEB-INF/classes/zorvek_lumtrax_", 0), 0u) << after[i];
    }
    ASSERT_TRUE(Sh(dir, "unzip -p out/app.war WEB-INF/lib/zstd-jni.jar > inside.jar"));
    EXPECT_TRUE(Same(dir + "/inside.jar", dir + "/zstd-jni.jar"));
}

// A distribution's folder: every jar in it wrapped in its place, the rest copied.

TEST_P(BuildTimeLayouts, AFolderOfJarsHasEachJarWrapped) {
    const std::string dir = Scratch(), dist = dir + "/dist", wrapped = dir + "/out";
    ASSERT_TRUE(Sh(dir, "mkdir -p dist/lib dist/bin && cp '" + kZstd + "' '" + kIds + "' dist/lib/ && "
                        "printf '#!/bin/sh\\nexec java -cp lib/zstd-jni.jar \"$@\"\\n' > dist/bin/run"));
    Result control = Java({"-cp", kPrograms + ":" + dist + "/lib/zstd-jni.jar", "org.example.libraries.Zstd"});
    EXPECT_EQ(control.out, kLibraries[0].results);
    ASSERT_EQ(control.status, 0);

    const long natives = WrappedAlone(kZstd, dir + "/zstd-jni.jar") + WrappedAlone(kIds, dir + "/ids.jar");
    Result wrap = Wrap({dist, wrapped});
    EXPECT_EQ(wrap.out, Wrote(natives, wrapped));
    EXPECT_EQ(wrap.err, "");
    ASSERT_EQ(wrap.status, 0);
    EXPECT_EQ(Names(wrapped), "bin\nlib\n");
    EXPECT_EQ(Names(wrapped + "/lib"), "ids.jar\nzstd-jni.jar\n");
    EXPECT_TRUE(Same(wrapped + "/lib/zstd-jni.jar", dir + "/zstd-jni.jar"));
    EXPECT_TRUE(Same(wrapped + "/lib/ids.jar", dir + "/ids.jar"));
    EXPECT_TRUE(Same(wrapped + "/bin/run", dist + "/bin/run"));
    EXPECT_EQ(ZstdReport(wrapped + "/lib/zstd-jni.jar"), ZstdReport(dir + "/zstd-jni.jar"));
}

// Several inputs, jars and a folder of classes, into one folder: each under
// its own name, as each is wrapped alone.

TEST_P(BuildTimeLayouts, SeveralInputsGoIntoAFolderEachUnderItsName) {
    const std::string dir = Scratch(), wrapped = dir + "/out";
    const long natives = WrappedAlone(kZstd, dir + "/zstd-jni.jar") + WrappedAlone(kIds, dir + "/ids.jar") +
                         WrappedAlone(kShapesClasses, dir + "/alone/shapes-classes");
    Result wrap = Wrap({kIds, kShapesClasses, kZstd, wrapped});
    EXPECT_EQ(wrap.out, Wrote(natives, wrapped));
    EXPECT_EQ(wrap.err, "");
    ASSERT_EQ(wrap.status, 0);
    EXPECT_EQ(Names(wrapped), "ids.jar\nshapes-classes\nzstd-jni.jar\n");
    EXPECT_TRUE(Same(wrapped + "/zstd-jni.jar", dir + "/zstd-jni.jar"));
    EXPECT_TRUE(Same(wrapped + "/ids.jar", dir + "/ids.jar"));
    EXPECT_EQ(Names(wrapped + "/shapes-classes"), Names(dir + "/alone/shapes-classes"));
    EXPECT_TRUE(Same(wrapped + "/shapes-classes/Shapes.class", dir + "/alone/shapes-classes/Shapes.class"));

    const std::vector<std::string> shapes = {"-Djava.library.path=" + kBin, "--enable-native-access=ALL-UNNAMED", "-cp"};
    Result control = Java(Concat(shapes, {kShapesClasses, "Shapes"}));
    EXPECT_EQ(control.out, kShapesResults);
    Result agent = Java(Concat(Concat({kAgent}, shapes), {wrapped + "/shapes-classes", "Shapes"}));
    EXPECT_EQ(agent.out, std::string(kConfirmed) + kShapesResults);
    EXPECT_EQ(agent.err, std::string("native calls in shapes-classes:\n") + kShapesCounts);
    EXPECT_EQ(ZstdReport(wrapped + "/zstd-jni.jar"), ZstdReport(dir + "/zstd-jni.jar"));
}

// The jars of a jar outside its library folders are copied as they are, and
// the tool says so in one line; those of lib/ are wrapped.

struct Unopened {
    const char *name;
    std::vector<std::string> others;  // beside lib/ids.jar
    std::string note;                 // after "<jar> holds "
};

const Unopened kUnopened[] = {
    {"None", {}, ""},
    {"One", {"plugins/extra.jar"}, "a jar that the tool does not open, copied as it is: plugins/extra.jar"},
    {"Two", {"plugins/extra.jar", "data/more.jar"},
     "2 jars that the tool does not open, copied as they are: plugins/extra.jar, data/more.jar"},
    {"Four", {"a/1.jar", "a/2.jar", "b/3.jar", "BOOT-INF/lib/deeper/4.jar"},
     "4 jars that the tool does not open, copied as they are: a/1.jar, a/2.jar, b/3.jar, ..."},
};

TEST_P(BuildTimeLayouts, JarsInsideThatAreNotOpenedAreSaidInOneLine) {
    const std::string dir = Scratch();
    const long natives = WrappedAlone(kIds, dir + "/ids.jar");
    for (const Unopened &one : kUnopened) {
        SCOPED_TRACE(one.name);
        const std::string root = dir + "/" + one.name, jar = root + ".jar", wrapped = root + "-wrapped.jar";
        std::string make = "mkdir -p '" + root + "/lib' && cp '" + kIds + "' '" + root + "/lib/' && cd '" + root +
                           "' && zip -qX '" + jar + "' lib/ids.jar";
        for (const std::string &other : one.others) {
            make += " && mkdir -p \"$(dirname " + other + ")\" && cp '" + kIds + "' " + other + " && zip -qX '" + jar +
                    "' " + other;
        }
        ASSERT_TRUE(Sh(dir, make));
        Result wrap = Wrap({jar, wrapped});
        EXPECT_EQ(wrap.out, Wrote(natives, wrapped));
        EXPECT_EQ(wrap.err, one.note.empty() ? "" : "NativeWrapper: " + jar + " holds " + one.note +
                                                        " (it wraps the jars in BOOT-INF/lib/, WEB-INF/lib/, lib/; "
                                                        "wrap the others on their own)\n");
        EXPECT_EQ(wrap.status, 0);
        const std::vector<std::string> before = Listing(jar), after = Listing(wrapped);
        ASSERT_EQ(after.size(), before.size());
        EXPECT_NE(after[0], before[0]);  // lib/ids.jar
        for (size_t i = 1; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]);
        ASSERT_TRUE(Sh(dir, "unzip -p '" + wrapped + "' lib/ids.jar > inside.jar"));
        EXPECT_TRUE(Same(dir + "/inside.jar", dir + "/ids.jar"));
    }
}

// What is refused with several inputs and with jars inside: one line naming
// the file, exit 1, and nothing written (no OUTPUT, nothing hidden beside it),
// even where an earlier input was wrapped already.

struct Refused {
    const char *name;
    std::string make;               // run in the test's folder first
    std::vector<std::string> args;  // "@" at the start is the test's folder
    std::string err;                // "@" as in args
};

const Refused kRefused[] = {
    {"AMissingInput", "", {"@/missing.jar", "@/out.jar"}, "@/missing.jar: no such directory or jar"},
    {"AMissingInputAmongSeveral", "", {kIds, "@/missing.jar", "@/out"}, "@/missing.jar: no such directory or jar"},
    {"SeveralIntoAnExistingFile", "printf data > out", {kIds, kShapesClasses, "@/out"},
     "@/out: is a file; several inputs are written into a folder"},
    {"SeveralIntoAJarsName", "", {kIds, kShapesClasses, "@/out.jar"},
     "@/out.jar: several inputs are written into a folder, and a name ending in .jar or .war is a jar's"},
    {"TwoInputsOfOneFileName", "mkdir a && cp '" + kIds + "' a/", {kIds, "@/a/ids.jar", "@/out"},
     "@/a/ids.jar: the same file name as " + kIds + ", and each input goes into @/out under its own"},
    {"ALaterInputIsMalformed", "", {kIds, kFx + "/truncated.jar", "@/out"},
     kFx + "/truncated.jar!/Ids.class: truncated class file (100 bytes)"},
    {"AJarInsideIsNoJar", "mkdir -p x/lib && printf text > x/lib/notes.jar && cd x && zip -qX ../broken.jar lib/notes.jar",
     {"@/broken.jar", "@/out.jar"}, "@/broken.jar!/lib/notes.jar: not a jar (zip END header not found)"},
    {"AJarInsideHoldsAMalformedClass",
     "mkdir -p y/WEB-INF/lib && cp '" + kFx + "/truncated.jar' y/WEB-INF/lib/ && cd y && zip -qX ../deep.war "
     "WEB-INF/lib/truncated.jar",
     {"@/deep.war", "@/out.war"}, "@/deep.war!/WEB-INF/lib/truncated.jar!/Ids.class: truncated class file (100 bytes)"},
};

std::string At(const std::string &text, const std::string &dir) {
    std::string at = text;
    for (size_t found; (found = at.find('@')) != std::string::npos;) at.replace(found, 1, dir);
    return at;
}

TEST_P(BuildTimeLayouts, RefusalsAreOneLineWithNothingWritten) {
    const std::string scratch = Scratch();
    for (const Refused &refused : kRefused) {
        SCOPED_TRACE(refused.name);
        const std::string dir = scratch + "/" + refused.name;
        ASSERT_TRUE(Sh(scratch, "mkdir " + std::string(refused.name)));
        if (!refused.make.empty()) ASSERT_TRUE(Sh(dir, refused.make));
        const std::string files = Names(dir);
        std::vector<std::string> args;
        for (const std::string &arg : refused.args) args.push_back(At(arg, dir));
        Result wrap = Wrap(args);
        EXPECT_EQ(wrap.out, "");
        EXPECT_EQ(wrap.err, "NativeWrapper: " + At(refused.err, dir) + "\n");
        EXPECT_EQ(wrap.status, 1);
        EXPECT_EQ(Names(dir), files);
    }
}

}  // namespace
