// The run-time images made by the build with the tool from each JDK (17
// from its jmods, the current one from its run-time image), java.base alone
// and with the agent inside: the JDK's own natives counted exactly (a run of 100 less a run of
// 0), the program's output and stack traces as on the stock JDK, javac in an
// image that holds it, and an image started without the agent.

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "confirmed.h"
#include "process.h"

namespace {

const std::string kBin = TOLVARIN_BIN;
const char kConfirmed[] = TOLVARIN_CONFIRMED;

struct Jdk {
    std::string name;
    std::string home;
};

void PrintTo(const Jdk &jdk, std::ostream *os) { *os << jdk.name; }

std::vector<Jdk> Jdks() {
    std::vector<Jdk> jdks = {{"17", TOLVARIN_JDK_HOME}};
    if (std::string(TOLVARIN_JDK_CURRENT_HOME) != "") jdks.push_back({"current", TOLVARIN_JDK_CURRENT_HOME});
    return jdks;
}

// Each reported native's calls: "class.method(descriptor)" -> calls.
std::map<std::string, long> Counts(const std::string &report) {
    std::map<std::string, long> counts;
    std::istringstream lines(report);
    std::regex row("  (\\S+): (\\d+)");
    std::smatch m;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_match(line, m, row)) counts[m[1]] = std::stol(m[2]);
    }
    return counts;
}

class JdkImage : public testing::TestWithParam<Jdk> {
protected:
    // The image of `modules` made by the build, with the agent inside or without.
    static std::string Image(const Jdk &jdk, const std::string &modules, bool agent) {
        return std::string(TOLVARIN_IMAGES) + "/" + jdk.name + "-" + modules + (agent ? "-agent" : "");
    }
    static Result Calls(const std::string &java, int n) {
        return RunToEnd({java, "-cp", kBin + "/image-calls.jar", "ImageCalls", std::to_string(n)});
    }
};

TEST_P(JdkImage, CountsTheJdksOwnNativesExactly) {
    std::string image = Image(GetParam(), "java.base", true);
    Result control = Calls(GetParam().home + "/bin/java", 100);
    ASSERT_EQ(control.status, 0) << control.err;
    EXPECT_EQ(control.err, "");
    Result none = Calls(image + "/bin/java", 0), hundred = Calls(image + "/bin/java", 100);
    ASSERT_EQ(hundred.status, 0) << hundred.err;
    // The program as on the stock JDK, stack traces included: a native's
    // wrapper stands where the native stood, no other frame of the tool's;
    // only, being Java, it has a source file where the native said so.
    std::string expected = std::regex_replace(control.out, std::regex("open0\\(Native Method\\)"),
                                              "open0(FileInputStream.java)");
    EXPECT_EQ(hundred.out, std::string(kConfirmed) + expected);
    EXPECT_EQ(hundred.err.rfind("native calls in java.base:\n", 0), 0u) << hundred.err;
    std::map<std::string, long> before = Counts(none.err), after = Counts(hundred.err);
    std::string sleep = GetParam().name == "17" ? "java.lang.Thread.sleep(J)V" : "java.lang.Thread.sleepNanos0(J)V";
    for (const auto &[method, calls] :
         std::vector<std::pair<std::string, long>>{{"java.io.FileOutputStream.writeBytes([BIIZ)V", 500},
                                                   {"java.io.FileInputStream.readBytes([BII)I", 100},
                                                   {"java.io.UnixFileSystem.getBooleanAttributes0(Ljava/io/File;)I", 100},
                                                   {sleep, 100}}) {
        EXPECT_EQ(after[method] - before[method], calls) << method << " in\n" << hundred.err;
    }
    // An intrinsic is left as it is: never in the report.
    EXPECT_EQ(after.count("java.lang.System.arraycopy(Ljava/lang/Object;ILjava/lang/Object;IILjava/lang/Object;I)V"), 0u);
}

TEST_P(JdkImage, ListsTheNativesItLeftAndWhy) {
    std::string image = Image(GetParam(), "java.base", true);
    Result list = RunToEnd({"cat", image + "/lib/tolvarin-unwrapped.txt"});
    for (const char *line :
         {"java.base java.lang.System.registerNatives()V: bound by the VM before the system properties exist\n",
          "java.base java.lang.Throwable.fillInStackTrace(I)Ljava/lang/Throwable;: the VM leaves its frames out of a "
          "stack trace by this name\n",
          "java.base java.lang.System.arraycopy(Ljava/lang/Object;ILjava/lang/Object;II)V: a compiler intrinsic\n"}) {
        EXPECT_NE(list.out.find(line), std::string::npos) << line << " in\n" << list.out;
    }
    EXPECT_NE(list.out.find("java.base jdk.internal.loader.BootLoader.setBootLoaderUnnamedModule0"), std::string::npos);
}

TEST_P(JdkImage, RunsJavacInAnImageThatHoldsIt) {
    std::string image = Image(GetParam(), "jdk.compiler", true);
    std::string out = kBin + "/jdk-image-javac-" + GetParam().name;
    RunToEnd({"rm", "-rf", out});
    Result javac = RunToEnd({image + "/bin/javac", "-d", out, TOLVARIN_SOURCE "/test/ImageCalls.java"});
    EXPECT_EQ(javac.status, 0) << javac.err;
    EXPECT_EQ(javac.out, kConfirmed);
    EXPECT_EQ(javac.err.rfind("native calls in java.base:\n", 0), 0u) << javac.err;
    EXPECT_NE(javac.err.find("  java.io.UnixFileSystem.getBooleanAttributes0(Ljava/io/File;)I: "), std::string::npos);
    EXPECT_EQ(RunToEnd({"test", "-f", out + "/ImageCalls.class"}).status, 0);
}

TEST_P(JdkImage, WithoutTheAgentTheImageStopsAtOnce) {
    std::string image = Image(GetParam(), "java.base", false);
    Result alone = Calls(image + "/bin/java", 1);
    EXPECT_NE(alone.status, 0);
    // The VM's words, on standard output, before any Java code could say more.
    EXPECT_EQ(alone.out.rfind("Error occurred during initialization of VM\n", 0), 0u) << alone.out;
    // With the agent on the command line it runs.
    Result loaded = RunToEnd({image + "/bin/java", "-agentpath:" TOLVARIN_AGENT, "-cp", kBin + "/image-calls.jar",
                              "ImageCalls", "1"});
    EXPECT_EQ(loaded.status, 0) << loaded.err;
}

INSTANTIATE_TEST_SUITE_P(Jdks, JdkImage, testing::ValuesIn(Jdks()),
                         [](const testing::TestParamInfo<Jdk> &info) { return info.param.name; });

}  // namespace
