// The Maven plugin as a user's build runs it: an offline Maven build of the
// sample project (sample/) wraps the project's own class and its
// dependency zstd-jni, and the program runs with the agent and reports both;
// without the agent its wrapped native does not bind. A named artifact that
// is no dependency fails the build in one line. The report goal renders the
// program's reports. The help goal lists the goals and their parameters.
// Each with Maven on the build JDK and on JDK 8 and 11 (JAVA_HOME), the
// sample built for that JDK's release and run on its java.

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <iterator>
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

class MavenPlugin : public testing::TestWithParam<Jdk> {
protected:
    void SetUp() override {
        if (access((GetParam().home + "/bin/javac").c_str(), X_OK) != 0) {
            if (UnderCi()) FAIL() << GetParam().home << ": no JDK (scripts/setup.sh makes its root)";
            GTEST_SKIP() << GetParam().home << ": no JDK (scripts/setup.sh makes its root)";
        }
    }

    // Maven run on the sample project in the build folder, with the project's
    // settings and the build's local repository, where the build installed the
    // plugin.
    Result Maven(const std::vector<std::string> &options) {
        return RunToEnd(Concat({"env", "JAVA_HOME=" + GetParam().home, TOLVARIN_MAVEN, "--batch-mode",
                                "--no-transfer-progress", "-Dstyle.color=never", "--settings", TOLVARIN_SETTINGS,
                                "-Dmaven.repo.local=" TOLVARIN_REPOSITORY, "-Dnative-wrapper.version=" TOLVARIN_VERSION,
                                "--file", kSample + "/pom.xml"},
                               options));
    }

    // The sample project copied afresh to the build folder, and Maven run on it.
    Result Build(const std::vector<std::string> &options) {
        EXPECT_EQ(system(("rm -rf '" + kSample + "' && cp -r '" TOLVARIN_SAMPLE_SOURCE "' '" + kSample + "'").c_str()),
                  0);
        return Maven(options);
    }

    // The sample's program, on the wrapped classes and the wrapped zstd-jni, on this JDK's java.
    Result RunSample(const std::vector<std::string> &agent) {
        return RunToEnd(
            Concat(Concat({"env", "LD_LIBRARY_PATH=" TOLVARIN_SAMPLE_NATIVE_DIR, GetParam().java}, agent),
                   {"-cp", kSample + "/target/classes:" + kSample + "/target/native-wrapper/" + kZstdJar,
                    "org.example.sample.Sample"}));
    }

    // The native agent's lines, then the program's output: on Java 8, whose
    // start-up does not flush the C library's buffer, after it.
    std::string Confirmed(const std::string &program) const {
        return GetParam().release == 8 ? program + kConfirmed : kConfirmed + program;
    }
};

INSTANTIATE_TEST_SUITE_P(, MavenPlugin, testing::ValuesIn(Jdks()),
                         [](const testing::TestParamInfo<Jdk> &info) { return info.param.name; });

const char kResults[] = "add: 42\nzstd: 38 -> 29 -> hello hello hello hello hello tolvarin\n";

TEST_P(MavenPlugin, WrapsTheProjectsClassesAndADependency) {
    Result build = Build({"package"});
    ASSERT_EQ(build.status, 0) << build.out << build.err;
    EXPECT_NE(build.out.find("[INFO] --- native-wrapper-maven-plugin:" TOLVARIN_VERSION ":wrap (default) @ sample ---\n"
                             "[INFO] Wrapped 1 native methods into " + kSample + "/target/classes\n"
                             "[INFO] Wrapped 114 native methods into " + kSample + "/target/native-wrapper/" +
                             kZstdJar + "\n"),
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
    Result build = Build({"-Dwrapped.artifact=org.example:missing", "process-classes"});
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
                             "\nnative-wrapper:report\n", "\n    reports\n", "\n    reportDirectory\n",
                             "\n    output (Default: ${project.build.directory}/native-calls.html)\n"}) {
        EXPECT_NE(help.out.find(line), std::string::npos) << line << " in\n" << help.out;
    }
}

}  // namespace
