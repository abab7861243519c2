// The Maven plugin as a user's build runs it: installed in one step into an
// empty local repository, an offline Maven build of the sample project
// (sample/) wraps the project's own class and its dependency zstd-jni beside
// what the build makes, and leaves the project's classes, its tests and its
// jar as without the plugin; the wrapped jar, attached, runs with the agent
// and reports both, and without the agent its wrapped native does not bind.
// In place, the classes and the jar are wrapped themselves. Surefire runs the
// project's tests once more on the wrapped classes with the agent, its
// channel off the agent's standard output. A named artifact that is no
// dependency fails the build in one line. The report goal renders the
// program's reports. The help goal lists the goals and their parameters.
// Each with Maven on the build JDK and on JDK 8 and 11 (JAVA_HOME), the
// sample built for that JDK's release and run on its java.

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "confirmed.h"
#include "../common/expected.h"
#include "process.h"
#include "vms.h"

namespace {

const std::string kBin = TOLVARIN_BIN;
const std::string kSample = kBin + "/maven-sample";
const char kConfirmed[] = TOLVARIN_CONFIRMED;
const std::string kZstdJar = "zstd-jni-1.5.2-5.jar";

const std::string kTarget = kSample + "/target";

// Maven run on the sample project in the build folder, with the project's
// settings (Debian's repository as the mirror, only read), on a JDK (the
// build's unless told) and a local repository: the build's, where the build
// installed the plugin, unless told. The sample's tests find its native in
// the build.
Result Maven(const std::vector<std::string> &options, const std::string &repository = TOLVARIN_REPOSITORY,
             const std::string &jdk = TOLVARIN_JDK) {
    return RunToEnd(Concat({"env", "JAVA_HOME=" + jdk, TOLVARIN_MAVEN, "--batch-mode", "--no-transfer-progress",
                            "-Dstyle.color=never", "--settings", TOLVARIN_SETTINGS, "-Dmaven.repo.local=" + repository,
                            "-Dnative-wrapper.version=" TOLVARIN_VERSION, "-Dsample.native=" TOLVARIN_SAMPLE_NATIVE_DIR,
                            "--file", kSample + "/pom.xml"},
                           options));
}

// The sample project copied afresh to the build folder.
void FreshSample() {
    ASSERT_EQ(system(("rm -rf '" + kSample + "' && cp -r '" TOLVARIN_SAMPLE_SOURCE "' '" + kSample + "'").c_str()), 0);
}

// The sample project copied afresh, and Maven run on it.
Result Build(const std::vector<std::string> &options, const std::string &repository = TOLVARIN_REPOSITORY,
             const std::string &jdk = TOLVARIN_JDK) {
    FreshSample();
    return Maven(options, repository, jdk);
}

// An empty local repository of this test's own, with the tool and the plugin
// installed into it by the documented command (and first, with `seed`, the
// Maven artifacts in that folder, copied).
Result InstallInto(const std::string &repository, const std::string &seed = "") {
    std::string make = "rm -rf '" + repository + "' && mkdir -p '" + repository + "'";
    if (!seed.empty()) make += " && cp -rL '" + seed + "/.' '" + repository + "'";
    EXPECT_EQ(system(make.c_str()), 0);
    return RunToEnd({"env", "JAVA_HOME=" TOLVARIN_JDK, "MAVEN=" TOLVARIN_MAVEN, "sh",
                     TOLVARIN_INSTALL_SCRIPT, TOLVARIN_BUILD_FOLDER, "--settings", TOLVARIN_SETTINGS,
                     "-Dmaven.repo.local=" + repository});
}

// The sample's program on this class path, with or without the agent, on a java (the build's unless told).
Result RunOn(const std::string &classPath, const std::vector<std::string> &agent,
             const std::string &java = TOLVARIN_BUILD_JAVA) {
    return RunToEnd(Concat(Concat({"env", "LD_LIBRARY_PATH=" TOLVARIN_SAMPLE_NATIVE_DIR, java}, agent),
                           {"-cp", classPath, "org.example.sample.Sample"}));
}

// A JDK Maven runs on: its home, its release and the java the sample runs on.
struct Jdk {
    std::string name, home;
    int release;
    std::string java;
};

void PrintTo(const Jdk &jdk, std::ostream *os) { *os << jdk.home; }

// The build JDK, then the older ones (their homes: .../java-<release>-openjdk-<arch>).
std::vector<Jdk> Jdks() {
    std::vector<Jdk> jdks = {{"build", TOLVARIN_JDK, 17, TOLVARIN_BUILD_JAVA}};
    std::stringstream older(TOLVARIN_OLDER_JDKS);
    for (std::string home; std::getline(older, home, ':');) {
        if (home.empty()) continue;
        const std::string name = home.substr(home.rfind('/') + 1);
        const int release = atoi(name.c_str() + name.find('-') + 1);
        jdks.push_back({"jdk" + std::to_string(release), home, release, home + "/bin/java"});
    }
    return jdks;
}

// The builds that run on every JDK: Maven with that JAVA_HOME, the sample
// built for its release and run on its java.
class MavenPlugin : public testing::TestWithParam<Jdk> {
protected:
    void SetUp() override {
        if (access((GetParam().home + "/bin/javac").c_str(), X_OK) != 0) {
            if (UnderCi()) FAIL() << GetParam().home << ": no JDK (scripts/setup.sh makes its root)";
            GTEST_SKIP() << GetParam().home << ": no JDK (scripts/setup.sh makes its root)";
        }
    }
    Result Maven(const std::vector<std::string> &options) {
        return ::Maven(options, TOLVARIN_REPOSITORY, GetParam().home);
    }
    Result Build(const std::vector<std::string> &options) {
        return ::Build(options, TOLVARIN_REPOSITORY, GetParam().home);
    }
    // The sample's program, on the wrapped classes and the wrapped zstd-jni, on this JDK's java.
    Result RunSample(const std::vector<std::string> &agent) {
        return RunOn(kTarget + "/wrapped-classes:" + kTarget + "/native-wrapper/" + kZstdJar, agent, GetParam().java);
    }
    // The native agent's lines, then the program's output: on Java 8, whose
    // start-up does not flush the C library's buffer, after it.
    std::string Confirmed(const std::string &program) const {
        return GetParam().release == 8 ? program + kConfirmed : kConfirmed + program;
    }
};

INSTANTIATE_TEST_SUITE_P(, MavenPlugin, testing::ValuesIn(Jdks()),
                         [](const testing::TestParamInfo<Jdk> &info) { return info.param.name; });

// A file's text ("" if there is none).
std::string Read(const std::string &path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

bool Exists(const std::string &path) { return std::ifstream(path).good(); }

const char kResults[] = "add: 42\nzstd: 38 -> 29 -> hello hello hello hello hello tolvarin\n";
const char kTestsPassed[] = "[INFO] Tests run: 2, Failures: 0, Errors: 0, Skipped: 0\n";
const std::string kWrappedJar = kTarget + "/sample-1.0-wrapped.jar", kMainJar = kTarget + "/sample-1.0.jar";

// The start of the report of a run of the sample's program with the agent:
// its own class's block (named after what was wrapped), then zstd-jni's.
std::string ReportStart(const std::string &origin) {
    return "native calls in " + origin + ":\n" + Row(1, "org.example.sample.Sample.add(int, int)") +
           "native calls in " + kZstdJar + ":\n";
}

const char kUnbound[] = "java.lang.UnsatisfiedLinkError: 'int org.example.sample.Sample.add(int, int)': the tolvarin "
                        "agent (-agentpath:) is not loaded: org.example.sample.Sample.add(II)I was wrapped, and its "
                        "native code binds only with the agent\n";

// From an empty local repository: the documented command installs the tool
// and the plugin (the tool's pom, the one inside its jar, with ASM only for
// its tests, which no build that uses it resolves), and the sample then
// builds offline. Its tests pass on its own
// classes, its jar stays as the build made it and runs without the agent;
// the wrapped jar is attached beside it (install carries both) and runs with
// the agent only.
TEST(MavenProject, InstallsInOneStepThenBuildsOfflineBesideTheProjectsOwnArtifact) {
    const std::string repository = kBin + "/maven-installed-repository";
    Result install = InstallInto(repository);
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    const std::string tool = "org/tolvarin/native-wrapper/" TOLVARIN_VERSION "/native-wrapper-" TOLVARIN_VERSION;
    EXPECT_NE(install.out.find("[INFO] Installing " TOLVARIN_BUILD_FOLDER "/native-wrapper-" TOLVARIN_VERSION
                               ".jar to " + repository + "/" + tool + ".jar\n"),
              std::string::npos)
        << install.out;
    for (const std::string &pom :
         {Read(repository + "/" + tool + ".pom"),
          RunToEnd({"unzip", "-p", TOLVARIN_BUILD_FOLDER "/native-wrapper-" TOLVARIN_VERSION ".jar",
                    "META-INF/maven/org.tolvarin/native-wrapper/pom.xml"})
              .out}) {
        EXPECT_NE(pom.find("<artifactId>native-wrapper</artifactId>"), std::string::npos) << pom;
        // Each dependency it names is its tests' (ASM, the oracle's, among them): none for a user's build.
        size_t dependencies = 0;
        for (size_t at = pom.find("<dependency>"); at != std::string::npos; at = pom.find("<dependency>", at + 1)) {
            const std::string dependency = pom.substr(at, pom.find("</dependency>", at) - at);
            EXPECT_NE(dependency.find("<scope>test</scope>"), std::string::npos) << dependency;
            ++dependencies;
        }
        EXPECT_NE(pom.find("<groupId>org.ow2.asm</groupId>"), std::string::npos) << "its tests' ASM not seen:\n" << pom;
        EXPECT_GT(dependencies, 0u) << pom;
    }
    EXPECT_TRUE(Exists(repository + "/org/tolvarin/native-wrapper-maven-plugin/" TOLVARIN_VERSION
                       "/native-wrapper-maven-plugin-" TOLVARIN_VERSION ".jar"));

    // Once through the mirror (Maven's own plugins into the local repository),
    // then offline, as a user's machine builds.
    Result first = Build({"verify"}, repository);
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    FreshSample();
    Result build = Maven({"--offline", "verify"}, repository);
    ASSERT_EQ(build.status, 0) << build.out << build.err;
    // Nor did a build look for the tests' ASM (Debian's repository has another version: a look leaves its folder).
    EXPECT_FALSE(Exists(repository + "/org/ow2/asm/asm/" TOLVARIN_TEST_ASM_VERSION))
        << "the sample's build looked for the tool's tests' ASM";
    EXPECT_NE(build.out.find(kTestsPassed), std::string::npos) << build.out;
    EXPECT_NE(build.out.find("[INFO] --- native-wrapper-maven-plugin:" TOLVARIN_VERSION ":wrap (default) @ sample ---\n"
                             "[INFO] Wrapped 1 native methods into " + kTarget + "/wrapped-classes\n"
                             "[INFO] Wrapped 1 native methods into " + kWrappedJar + "\n"
                             "[INFO] Attached sample-1.0-wrapped.jar (classifier wrapped) beside sample-1.0.jar, "
                             "which stays unwrapped\n"
                             "[INFO] Wrapped 114 native methods into " + kTarget + "/native-wrapper/" + kZstdJar + "\n"),
              std::string::npos)
        << build.out;
    // Attached: install carries both jars.
    Result installed = Maven({"--offline", "install"}, repository);
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    for (const std::string &jar : {kMainJar, kWrappedJar}) {
        const std::string name = jar.substr(jar.rfind('/') + 1);
        EXPECT_NE(installed.out.find("[INFO] Installing " + jar + " to " + repository + "/org/example/sample/1.0/" + name +
                                     "\n"),
                  std::string::npos)
            << installed.out;
    }
    EXPECT_EQ(system("test ! -e /usr/share/maven-repo/org/tolvarin"), 0) << "Debian's repository was written into";

    const std::string zstd = ":" + kTarget + "/native-wrapper/" + kZstdJar, original = ":/usr/share/java/zstd-jni.jar";
    // The project's own jar and classes, as without the plugin: no agent needed.
    for (const std::string &unwrapped : {kMainJar, kTarget + "/classes"}) {
        Result plain = RunOn(unwrapped + original, {});
        EXPECT_EQ(plain.out, kResults) << unwrapped;
        EXPECT_EQ(plain.err, "") << unwrapped;
        EXPECT_EQ(plain.status, 0) << unwrapped;
    }
    Result agent = RunOn(kWrappedJar + zstd, {"-agentpath:" TOLVARIN_AGENT});
    EXPECT_EQ(agent.out, std::string(kConfirmed) + kResults);
    EXPECT_EQ(agent.err.rfind(ReportStart("sample-1.0.jar"), 0), 0u) << agent.err;
    EXPECT_EQ(agent.status, 0);
    Result none = RunOn(kWrappedJar + zstd, {});
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find(kUnbound), std::string::npos) << none.err;
    EXPECT_EQ(none.status, 1);
}

// The same command from the release archive (its share/java and
// share/tolvarin), unpacked by the package test: the jars installed are the
// archive's, byte for byte.
TEST(MavenProject, InstallsFromTheReleaseArchive) {
    const std::string unpacked = TOLVARIN_UNPACKED, jars = unpacked + "/share/java";
    const std::string tool = "native-wrapper-" TOLVARIN_VERSION ".jar",
                      plugin = "native-wrapper-maven-plugin-" TOLVARIN_VERSION ".jar";
    if (!Exists(jars + "/" + tool)) {
        if (UnderCi()) FAIL() << "no " << jars << "/" << tool << ": the package test unpacks the archive";
        GTEST_SKIP() << "no " << jars << "/" << tool << " (the package test unpacks the archive)";
    }
    const std::string repository = kBin + "/maven-archive-repository";
    ASSERT_EQ(system(("rm -rf '" + repository + "'").c_str()), 0);
    Result install = RunToEnd({"env", "JAVA_HOME=" TOLVARIN_JDK, "MAVEN=" TOLVARIN_MAVEN, "sh",
                               unpacked + "/share/tolvarin/maven-install.sh", jars, "--settings", TOLVARIN_SETTINGS,
                               "-Dmaven.repo.local=" + repository});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    const std::string group = repository + "/org/tolvarin/";
    EXPECT_EQ(Read(group + "native-wrapper/" TOLVARIN_VERSION "/" + tool), Read(jars + "/" + tool));
    EXPECT_EQ(Read(group + "native-wrapper-maven-plugin/" TOLVARIN_VERSION "/" + plugin), Read(jars + "/" + plugin));
}

// What the command refuses, in one line, with nothing installed: a folder
// without the tool's jar, a jar without its sum, a jar whose sum differs
// (the plugin's: the tool's, checked first, is not installed either); no
// folder, the usage.
TEST(MavenProject, TheInstallCommandRefusesWhatItCannotCheck) {
    const std::string folder = kBin + "/maven-install-input", repository = kBin + "/maven-refused-repository";
    const std::string tool = "native-wrapper-" TOLVARIN_VERSION ".jar",
                      plugin = "native-wrapper-maven-plugin-" TOLVARIN_VERSION ".jar";
    const std::string copy = "rm -rf '" + folder + "' '" + repository + "' && mkdir '" + folder + "' && cp " +
                             TOLVARIN_BUILD_FOLDER "/native-wrapper-*.jar* '" + folder + "'";
    struct Case {
        std::string name, spoil, line;
        int status;
    };
    for (const Case &c : std::vector<Case>{
             {"no tool", "rm '" + folder + "/" + tool + "'", "maven-install: " + folder + ": no native-wrapper-<version>.jar\n", 1},
             {"no sum", "rm '" + folder + "/" + plugin + ".sha256'",
              "maven-install: " + folder + "/" + plugin + ": no such jar, or no " + plugin + ".sha256 beside it\n", 1},
             {"another sum", "echo >> '" + folder + "/" + plugin + "'",
              "maven-install: " + folder + "/" + plugin + ": its SHA-256 is not the one in " + plugin + ".sha256\n", 1},
             {"no folder", "rm -r '" + folder + "'",
              "usage: sh maven-install.sh FOLDER [MAVEN OPTION...] (FOLDER: build/<preset> or a release's share/java, "
              "which holds the jars)\n",
              2},
         }) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(system((copy + " && " + c.spoil).c_str()), 0);
        Result install = RunToEnd({"env", "MAVEN=" TOLVARIN_MAVEN, "sh", TOLVARIN_INSTALL_SCRIPT, folder, "--settings",
                                   TOLVARIN_SETTINGS, "-Dmaven.repo.local=" + repository});
        EXPECT_EQ(install.err, c.line);
        EXPECT_EQ(install.out, "");
        EXPECT_EQ(install.status, c.status);
        EXPECT_FALSE(Exists(repository + "/org/tolvarin/native-wrapper/" TOLVARIN_VERSION "/" + tool));
    }
}

// Surefire runs the project's tests a second time, after package, on the
// wrapped classes and the wrapped zstd-jni, with the agent (the sample's
// profile wrapped-tests): they pass, and the report counts their calls.
// Surefire 3's forkNode SurefireForkNodeFactory keeps its channel off the
// forked VM's standard output, where the agent writes its two lines; its
// default channel, and Debian 12's Surefire 2.22.3 (which has no forkNode),
// take those lines for corruption.
TEST(MavenProject, SurefireRunsTheTestsOnTheWrappedClassesWithTheAgent) {
    if (std::string(TOLVARIN_SUREFIRE3_VERSION).empty()) {
        if (UnderCi()) FAIL() << "no Surefire 3 (" TOLVARIN_SUREFIRE3_REPOSITORY "): scripts/setup.sh unpacks it";
        GTEST_SKIP() << "no Surefire 3 in " TOLVARIN_SUREFIRE3_REPOSITORY " (scripts/setup.sh unpacks it)";
    }
    const std::string repository = kBin + "/maven-surefire-repository";
    Result install = InstallInto(repository, TOLVARIN_SUREFIRE3_REPOSITORY);
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    // Debian's Surefire 3 names its own parts by the version "debian", as
    // Debian 12's 2.22.3 does: each has a local repository of its own.
    struct Case {
        std::string surefire, forkNode, warning, repository;
    };
    const std::string factories = "org.apache.maven.plugin.surefire.extensions.";
    for (const Case &c : std::vector<Case>{
             {TOLVARIN_SUREFIRE3_VERSION, "SurefireForkNodeFactory", "", repository},
             {TOLVARIN_SUREFIRE3_VERSION, "LegacyForkNodeFactory",
              "[WARNING] Corrupted channel by directly writing to native stream in forked JVM 1.", repository},
             {"2.22.3", "SurefireForkNodeFactory",
              "[WARNING] Corrupted STDOUT by directly writing to native stream in forked JVM 1.", TOLVARIN_REPOSITORY},
         }) {
        SCOPED_TRACE("Surefire " + c.surefire + ", " + c.forkNode);
        Result build = Build({"-Dtolvarin.agent=" TOLVARIN_AGENT, "-Dsurefire.version=" + c.surefire,
                              "-Dwrapped.forkNode=" + factories + c.forkNode, "verify"},
                             c.repository);
        ASSERT_EQ(build.status, 0) << build.out << build.err;
        const size_t wrapped = build.out.find(":test (wrapped) @ sample ---\n");
        ASSERT_NE(wrapped, std::string::npos) << build.out;
        EXPECT_LT(build.out.find(kTestsPassed), wrapped) << build.out;
        EXPECT_NE(build.out.find(kTestsPassed, wrapped), std::string::npos) << build.out;
        if (c.warning.empty()) {
            EXPECT_EQ(build.out.find("Corrupted"), std::string::npos) << build.out;
            EXPECT_NE(build.out.find(kConfirmed, wrapped), std::string::npos) << build.out;
        } else {
            EXPECT_NE(build.out.find(c.warning), std::string::npos) << build.out;
        }
        // Every call of the tests counted: the project's native once, zstd-jni's
        // compression and decompression once each.
        const std::string report = Read(kTarget + "/wrapped-tests.json");
        for (const char *counted : {"org.example.sample.Sample.add\\(int, int\\)",
                                    "com.github.luben.zstd.ZstdCompressCtx.compressByteArray0\\([^)]*\\)",
                                    "com.github.luben.zstd.ZstdDecompressCtx.decompressByteArray0\\([^)]*\\)"}) {
            EXPECT_TRUE(std::regex_search(
                report, std::regex(std::string("\"signature\": \"") + counted + "\", [^\n]*\"calls\": 1, \"runs\": \\[1\\]\\}")))
                << counted << " in\n" << report;
        }
    }
}

// Run before package (here from the command line, after compile): the
// classes are wrapped beside themselves, and with no jar yet nothing is
// attached, in one line.
TEST(MavenProject, BeforePackageItWrapsTheClassesAndAttachesNothing) {
    Result build = Build({"compile", "native-wrapper:wrap"});
    ASSERT_EQ(build.status, 0) << build.out << build.err;
    EXPECT_NE(build.out.find("[INFO] Wrapped 1 native methods into " + kTarget + "/wrapped-classes\n"
                             "[INFO] No jar of the project (packaging jar, or the goal runs before package): no "
                             "wrapped jar attached\n"),
              std::string::npos)
        << build.out;
    EXPECT_FALSE(Exists(kWrappedJar));
    Result plain = RunOn(kTarget + "/classes:/usr/share/java/zstd-jni.jar", {});
    EXPECT_EQ(plain.out, kResults);
    EXPECT_EQ(plain.status, 0);
}

// In place: target/classes and the project's jar are wrapped themselves,
// nothing is attached; the jar then runs with the agent only.
TEST(MavenProject, InPlaceWrapsTheClassesAndTheJarThemselves) {
    Result build = Build({"-Dnative-wrapper.inPlace=true", "package"});
    ASSERT_EQ(build.status, 0) << build.out << build.err;
    EXPECT_NE(build.out.find(kTestsPassed), std::string::npos) << build.out;
    EXPECT_NE(build.out.find("[INFO] Wrapped 1 native methods into " + kTarget + "/classes\n"
                             "[INFO] Wrapped 1 native methods into " + kMainJar + "\n"),
              std::string::npos)
        << build.out;
    EXPECT_EQ(build.out.find("Attached"), std::string::npos) << build.out;
    EXPECT_FALSE(Exists(kWrappedJar));
    EXPECT_FALSE(Exists(kTarget + "/wrapped-classes"));
    const std::string zstd = ":" + kTarget + "/native-wrapper/" + kZstdJar;
    for (const std::string &wrapped : {kMainJar, kTarget + "/classes"}) {
        Result none = RunOn(wrapped + zstd, {});
        EXPECT_NE(none.err.find(kUnbound), std::string::npos) << wrapped << ": " << none.err;
        EXPECT_EQ(none.status, 1);
        Result agent = RunOn(wrapped + zstd, {"-agentpath:" TOLVARIN_AGENT});
        EXPECT_EQ(agent.out, std::string(kConfirmed) + kResults);
        EXPECT_EQ(agent.status, 0);
    }
}

TEST_P(MavenPlugin, WrapsTheProjectsClassesAndADependency) {
    Result build = Build({"package"});
    ASSERT_EQ(build.status, 0) << build.out << build.err;
    EXPECT_NE(build.out.find("[INFO] --- native-wrapper-maven-plugin:" TOLVARIN_VERSION ":wrap (default) @ sample ---\n"
                             "[INFO] Wrapped 1 native methods into " + kSample + "/target/wrapped-classes\n"),
              std::string::npos)
        << build.out;
    EXPECT_NE(build.out.find("[INFO] Wrapped 114 native methods into " + kSample + "/target/native-wrapper/" + kZstdJar +
                             "\n"),
              std::string::npos)
        << build.out;

    Result agent = RunSample({"-agentpath:" TOLVARIN_AGENT});
    EXPECT_EQ(agent.out, Confirmed(kResults));
    EXPECT_EQ(agent.err.rfind("native calls in classes:\n" + Row(1, "org.example.sample.Sample.add(int, int)") +
                                  "native calls in " + kZstdJar + ":\n",
                              0),
              0u)
        << agent.err;
    EXPECT_NE(agent.err.find(" 1  com.github.luben.zstd.ZstdCompressCtx.compressByteArray0(byte[], int, int, byte[], int, "
                             "int)\n"),
              std::string::npos)
        << agent.err;
    EXPECT_EQ(agent.status, 0);

    Result none = RunSample({});
    EXPECT_EQ(none.out, "");
    // The VM's own name of the native first: Java 8 names it by its descriptor.
    const std::string vmName = GetParam().release == 8 ? "org.example.sample.Sample.add(II)I"
                                                       : "'int org.example.sample.Sample.add(int, int)'";
    EXPECT_NE(none.err.find("java.lang.UnsatisfiedLinkError: " + vmName +
                            ": the tolvarin agent (-agentpath:) is not loaded: org.example.sample.Sample.add(II)I "
                            "was wrapped, and its native code binds only with the agent\n"),
              std::string::npos)
        << none.err;
    EXPECT_EQ(none.status, 1);
}

TEST_P(MavenPlugin, AnArtifactThatIsNoDependencyFailsTheBuild) {
    Result build = Build({"-Dwrapped.artifact=org.example:missing", "package"});
    EXPECT_NE(build.out.find("[ERROR] Failed to execute goal org.tolvarin:native-wrapper-maven-plugin:" TOLVARIN_VERSION ":wrap "
                             "(default) on project sample: artifacts: org.example:missing: not a runtime dependency "
                             "of org.example:sample:jar:1.0 -> [Help 1]\n"),
              std::string::npos)
        << build.out;
    EXPECT_EQ(build.status, 1);
}

// The report goal: the reports the wrapped program wrote (a folder of them,
// by name) rendered into one, in the form the output's name asks for; a
// report it cannot read fails the build in one line, with nothing written.
TEST_P(MavenPlugin, TheReportGoalRendersTheProgramsReports) {
    Result build = Build({"package"});
    ASSERT_EQ(build.status, 0) << build.out << build.err;
    const std::string reports = kSample + "/target/reports", csv = kSample + "/target/native-calls.csv";
    ASSERT_EQ(system(("mkdir '" + reports + "'").c_str()), 0);
    for (const char *run : {"/run-1.json", "/run-2.json"}) {
        Result agent = RunSample({"-agentpath:" TOLVARIN_AGENT, "-Dtolvarin.report=" + reports + run});
        EXPECT_EQ(agent.out, Confirmed(kResults));
        EXPECT_EQ(agent.err, "");
    }
    const std::vector<std::string> goal = {"native-wrapper:report", "-Dnative-wrapper.reportDirectory=" + reports,
                                           "-Dnative-wrapper.output=" + csv};
    Result report = Maven(goal);
    ASSERT_EQ(report.status, 0) << report.out << report.err;
    EXPECT_NE(report.out.find("[INFO] Wrote the report of 2 runs to " + csv + "\n"), std::string::npos) << report.out;
    std::ifstream file(csv);
    const std::string table{std::istreambuf_iterator<char>(file), {}};
    EXPECT_NE(table.find("\r\nclasses,org.example.sample.Sample,add,(II)I,\"org.example.sample.Sample.add(int, int)\","
                         "1,2,,,,,,1,1\r\n"),
              std::string::npos)
        << table;

    std::ofstream(reports + "/run-3.json") << "{}\n";
    Result refused = Maven(goal);
    EXPECT_NE(refused.out.find("[ERROR] Failed to execute goal org.tolvarin:native-wrapper-maven-plugin:" TOLVARIN_VERSION
                               ":report (default-cli) on project sample: " + reports + "/run-3.json: no \"format\" -> "
                               "[Help 1]\n"),
              std::string::npos)
        << refused.out;
    EXPECT_EQ(refused.status, 1);
    std::ifstream again(csv);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), table);
}

TEST_P(MavenPlugin, TheHelpGoalListsTheGoalsAndTheirParameters) {
    Result help = Build({"native-wrapper:help", "-Ddetail"});
    ASSERT_EQ(help.status, 0) << help.out << help.err;
    for (const char *line : {"This plugin has 3 goals:\n", "\nnative-wrapper:help\n", "\nnative-wrapper:wrap\n",
                             "\n    artifacts\n", "\n    excludes\n", "\n    jfr (Default: false)\n",
                             "\n    time (Default: false)\n", "\n    skip (Default: false)\n",
                             "\n    inPlace (Default: false)\n", "\n    classifier (Default: wrapped)\n",
                             "\n    wrappedClassesDirectory (Default:\n    ${project.build.directory}/wrapped-classes)\n",
                             "\nnative-wrapper:report\n", "\n    reports\n", "\n    reportDirectory\n",
                             "\n    output (Default: ${project.build.directory}/native-calls.html)\n"}) {
        EXPECT_NE(help.out.find(line), std::string::npos) << line << " in\n" << help.out;
    }
}

}  // namespace
