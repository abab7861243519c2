// The tool's jar as a Java agent, beside the native agent or alone, on every
// VM found: unmodified classes wrapped as they load, the program's own
// (Shapes, as shapes.jar) and the JDK's (JdkNatives: java.util.zip and
// sun.nio.ch), the same with -javaagent alone, each against a control run
// without it; the jar under other names; an intrinsic left alone, a pattern
// naming classes loaded too early, the report elsewhere or nowhere, a bad
// option, and jfr on Java 25 and later. The VMs before 17 (Java 8 and 11)
// run the fixtures built for Java 8, with Java 8's own natives and its own
// way of logging the classes it loads.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "confirmed.h"
#include "../common/expected.h"
#include "process.h"
#include "vms.h"

namespace {

const std::string kAgent = "-agentpath:" TOLVARIN_AGENT;
const std::string kTool = "-javaagent:" TOLVARIN_TOOL;
const std::string kBin = TOLVARIN_BIN;
const char kConfirmed[] = TOLVARIN_CONFIRMED;
const std::string kNames = kBin + "/tool-names";
const char kWithheld[] = "NativeWrapper: the tolvarin agent (-agentpath:) is not loaded and the VM sets no native "
                         "method prefix for this agent, so no class is wrapped\n";
const char kJdkResults[] = "zip: 38 -> 25 -> hello hello hello hello hello tolvarin, adler32 15e50e74\n"
                           "socket: 38 bytes over 127.0.0.1\n";
const char kJdkPatterns[] = "=include=java.util.zip.*,include=sun.nio.ch.*,include=java.lang.Thread";

// The report of JdkNatives with kJdkPatterns: one round trip through the
// zip natives, one connection; the block of java.base, then the notes:
// Adler32's natives are intrinsics, and (said at exit) Thread was loaded
// before the agent. Java 8 has other zip natives, no modules (the JDK's
// classes are the boot class path's) and no intrinsics marked; its own jar
// reading inflates too.
void ExpectJdkReport(const std::string &err, bool java8) {
    std::vector<std::string> lines = {" 1  sun.nio.ch.Net.connect0(boolean, java.io.FileDescriptor, java.net.InetAddress, int)\n",
                                      " 1  sun.nio.ch.Net.listen(java.io.FileDescriptor, int)\n"};
    if (java8) {
        lines.push_back(" 1  java.util.zip.Deflater.deflateBytes(long, byte[], int, int, int)\n");
        lines.push_back("  java.util.zip.Inflater.inflateBytes(long, byte[], int, int)\n");
    } else {
        lines.push_back(" 1  java.util.zip.Deflater.deflateBytesBytes(long, byte[], int, int, byte[], int, int, int, int)\n");
        lines.push_back(" 1  java.util.zip.Inflater.inflateBytesBytes(long, byte[], int, int, byte[], int, int)\n");
        lines.push_back(" 1  java.util.zip.Inflater.init(boolean)\n");
        lines.push_back(" 1  java.util.zip.Inflater.end(long)\n");
    }
    for (const std::string &line : lines) {
        EXPECT_NE(err.find(line), std::string::npos) << line << " in\n" << err;
    }
    const std::string intrinsics =
        java8 ? ""
              : "native calls: include=java[.]util[.]zip[.][*]: natives marked @IntrinsicCandidate are not "
                "wrapped, since renamed they would lose their compiler intrinsic: "
                "java[.]util[.]zip[.]Adler32[.]updateBytes[(]I[[]BII[)]I, "
                "java[.]util[.]zip[.]Adler32[.]updateByteBuffer[(]IJII[)]I\n";
    EXPECT_TRUE(std::regex_match(
        err,
        std::regex("native calls in " + std::string(java8 ? "the boot class path" : "java[.]base") + ":\n"
                   "( +[1-9][0-9]*  (java[.]util[.]zip|sun[.]nio[.]ch)[.][^\n]+\n)+"
                   "native calls: [1-9][0-9]* calls, to [1-9][0-9]* natives of [1-9][0-9]* wrapped\n" +
                   intrinsics +
                   "(native calls: include=sun[.]nio[.]ch[.][*]: [0-9]+ class(es)? with natives it names (was|were) "
                   "loaded before the agent started, so not wrapped\n)?"
                   "native calls: include=java[.]lang[.]Thread: 1 class with natives it names was loaded "
                   "before the agent started, so not wrapped\n")))
        << err;
}

class LoadTime : public testing::TestWithParam<Vm> {
protected:
    bool Older() const { return GetParam().release < 17; }
    // The fixtures of this VM's release: Java 8's before 17.
    std::string Fixtures() const { return Older() ? kBin + "/release-8" : kBin; }
    std::string Shapes() const { return Fixtures() + "/shapes.jar"; }
    Result Run(const std::vector<std::string> &options, const std::string &classpath, const std::string &main) {
        std::vector<std::string> command = Concat(GetParam().Java(), options);
        if (!Older()) command.push_back("--enable-native-access=ALL-UNNAMED");
        return RunToEnd(Concat(command, {"-Djava.library.path=" TOLVARIN_NATIVE_DIR, "-cp", classpath, main}));
    }
    Result Jdk(const std::vector<std::string> &options) { return Run(options, Fixtures() + "/jdk-natives", "JdkNatives"); }
    // Whether `out` is the native agent's lines and then the program's
    // output; on Java 8, whose start-up does not always flush the C
    // library's buffer, the agent's lines may come after it.
    bool AgentThen(const std::string &out, const std::string &program) const {
        return out == kConfirmed + program || (GetParam().release == 8 && out == program + kConfirmed);
    }
    // The options that log each class the VM loads into `log`, and nothing on standard output.
    std::vector<std::string> ClassLoadLog(const std::string &log) const {
        if (GetParam().release > 8) return {"-Xlog:class+load:file=" + log};
        return {"-XX:+UnlockDiagnosticVMOptions", "-XX:-DisplayVMOutput", "-XX:+LogVMOutput", "-XX:LogFile=" + log,
                "-XX:+TraceClassLoading"};
    }
};

// Shapes, not rewritten: the same results, and the same report as the jar
// wrapped at build time.
TEST_P(LoadTime, WrapsAnUnmodifiedJarAsTheBuildTimeToolDoes) {
    REQUIRE_VM(GetParam());
    Result control = Run({}, Shapes(), "Shapes");
    EXPECT_EQ(control.out, kShapesResults);
    EXPECT_EQ(control.err, "");
    ASSERT_EQ(control.status, 0);

    Result result = Run({kAgent, kTool}, Shapes(), "Shapes");
    EXPECT_TRUE(AgentThen(result.out, control.out)) << result.out;
    EXPECT_EQ(result.err, std::string("native calls in shapes.jar:\n") + kShapesCounts);
    EXPECT_EQ(result.status, 0);

    // Without the native agent the Java agent registers the prefix itself:
    // the same counts, and the program's output as without any agent.
    Result alone = Run({kTool}, Shapes(), "Shapes");
    EXPECT_EQ(alone.out, control.out);
    EXPECT_EQ(alone.err, result.err);
    EXPECT_EQ(alone.status, 0);
}

// The jar by its own name or by the plain one of the usage text is on the
// boot class path from the start: the VM says nothing more than in the
// control run, whichever agents are loaded. Under a name its manifest does
// not know, it is put there later and still wraps the same (the VM may warn
// that it shares fewer classes). A manifest that withholds the prefix: one
// line without the native agent, and nothing wrapped.
TEST_P(LoadTime, TheJarWrapsUnderAnyNameWithNoWordFromTheVm) {
    REQUIRE_VM(GetParam());
    Result control = Run({}, Shapes(), "Shapes");
    EXPECT_EQ(control.out, kShapesResults);
    EXPECT_EQ(control.err, "");
    ASSERT_EQ(control.status, 0);
    const std::string report = std::string("native calls in shapes.jar:\n") + kShapesCounts;
    const std::string warning = "(OpenJDK [^\n]*VM warning: Sharing is only supported for boot loader classes because "
                                "bootstrap classpath has been appended\n)?";
    const struct {
        std::string jar;
        bool native;
        std::string vm, err;  // vm: a pattern of what the VM says before err
    } cases[] = {
        {kNames + "/plain/native-wrapper.jar", false, "", report},
        {kNames + "/plain/native-wrapper.jar", true, "", report},
        {kNames + "/other/tool.jar", false, warning, report},
        {kNames + "/withheld/native-wrapper.jar", false, "", kWithheld},
        {kNames + "/withheld/native-wrapper.jar", true, "", report},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.jar + (c.native ? " with the native agent" : " alone"));
        std::vector<std::string> agents = {"-javaagent:" + c.jar};
        if (c.native) agents.insert(agents.begin(), kAgent);
        Result run = Run(agents, Shapes(), "Shapes");
        if (c.native) {
            EXPECT_TRUE(AgentThen(run.out, control.out)) << run.out;
        } else {
            EXPECT_EQ(run.out, control.out);
        }
        const size_t said = run.err.size() - std::min(run.err.size(), c.err.size());
        EXPECT_EQ(run.err.substr(said), c.err);
        EXPECT_TRUE(std::regex_match(run.err.substr(0, said), std::regex(c.vm))) << run.err;
        EXPECT_EQ(run.status, 0);
    }
}

TEST_P(LoadTime, CountsJdkClassesLoadedAfterItStarted) {
    REQUIRE_VM(GetParam());
    // With both agents against the native agent alone, and with the Java
    // agent alone (the prefix its own) against no agent: the program as
    // without the tool, the same natives counted.
    for (bool native : {true, false}) {
        SCOPED_TRACE(native ? "with the native agent" : "the Java agent alone");
        Result control = Jdk(native ? std::vector<std::string>{kAgent} : std::vector<std::string>{});
        if (native) {
            EXPECT_TRUE(AgentThen(control.out, kJdkResults)) << control.out;
        } else {
            EXPECT_EQ(control.out, kJdkResults);
        }
        EXPECT_EQ(control.err, "");
        ASSERT_EQ(control.status, 0);
        std::vector<std::string> agents = {kTool + kJdkPatterns};
        if (native) agents.insert(agents.begin(), kAgent);
        Result result = Jdk(agents);
        EXPECT_EQ(result.out, control.out);
        EXPECT_EQ(result.status, 0);
        ExpectJdkReport(result.err, GetParam().release == 8);
        // The intrinsic's own line from the VM, had it been renamed, never comes.
        EXPECT_EQ(result.out.find("@IntrinsicCandidate"), std::string::npos) << result.out;
    }
}

// With nothing to wrap (JdkNatives, its JDK classes not included) the hook
// is never set up: none of the runtime is loaded, nothing is reported, and
// without the native agent nothing is said; Shapes, which has natives,
// loads it.
TEST_P(LoadTime, WithNothingToWrapNothingOfTheHookRuns) {
    REQUIRE_VM(GetParam());
    const std::string log = kBin + "/nothing-to-wrap-" + GetParam().name + ".log";
    for (bool agent : {true, false}) {
        SCOPED_TRACE(agent ? "with the native agent" : "without it");
        std::vector<std::string> options = Concat({kTool}, ClassLoadLog(log));
        if (agent) options.insert(options.begin(), kAgent);
        Result result = Jdk(options);
        EXPECT_TRUE(agent ? AgentThen(result.out, kJdkResults) : result.out == kJdkResults) << result.out;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        std::ifstream in(log);
        std::stringstream loaded;
        loaded << in.rdbuf();
        EXPECT_NE(loaded.str().find(" org.tolvarin.wrapper.agent.WrappingTransformer "), std::string::npos) << loaded.str();
        EXPECT_EQ(loaded.str().find(" org.tolvarin.wrapper.runtime."), std::string::npos) << loaded.str();
    }
    Result shapes = Run(Concat({kAgent, kTool}, ClassLoadLog(log)), Shapes(), "Shapes");
    EXPECT_EQ(shapes.status, 0);
    std::ifstream in(log);
    std::stringstream loaded;
    loaded << in.rdbuf();
    EXPECT_NE(loaded.str().find(" org.tolvarin.wrapper.runtime.NativeCalls "), std::string::npos) << loaded.str();
}

// report=PATH: the report there, nothing on standard error; report=none: no report.
TEST_P(LoadTime, TheReportGoesWhereItIsToldOrNowhere) {
    REQUIRE_VM(GetParam());
    const std::string path = kBin + "/load-time-report-" + GetParam().name + ".txt";
    unlink(path.c_str());
    Result there = Run({kAgent, kTool + "=report=" + path}, Shapes(), "Shapes");
    EXPECT_TRUE(AgentThen(there.out, kShapesResults)) << there.out;
    EXPECT_EQ(there.err, "");
    EXPECT_EQ(there.status, 0);
    std::ifstream file(path);
    std::stringstream report;
    report << file.rdbuf();
    EXPECT_EQ(report.str(), std::string("native calls in shapes.jar:\n") + kShapesCounts);

    Result none = Run({kAgent, kTool + "=report=none"}, Shapes(), "Shapes");
    EXPECT_TRUE(AgentThen(none.out, kShapesResults)) << none.out;
    EXPECT_EQ(none.err, "");
    EXPECT_EQ(none.status, 0);
}

// A bad option: one line, exit 2, main never runs (the native agent has
// already printed its lines). The other bad options are the unit tests'.
// Java 26 ends a VM that exits during premain a minute late.
TEST_P(LoadTime, ABadOptionStopsTheVmBeforeMain) {
    REQUIRE_VM(GetParam());
    Result result = Run({kAgent, kTool + "=include=java.util.zip.*,verbose"}, Shapes(), "Shapes");
    EXPECT_EQ(result.out, kConfirmed);
    EXPECT_EQ(result.err, "NativeWrapper: option verbose: unknown (the options: include=PATTERN, exclude=PATTERN, "
                          "jfr, time, report=PATH or report=none, interval=DURATION, jmx)\n");
    EXPECT_EQ(result.status, 2);

    // Java 26 lets a VM that exits during premain end a minute later only:
    // one case there is enough.
    if (GetParam().release >= 26) return;
    Result unwritable = Run({kAgent, kTool + "=report=/nonexistent/report.txt"}, Shapes(), "Shapes");
    EXPECT_EQ(unwritable.out, kConfirmed);
    EXPECT_EQ(unwritable.err,
              "NativeWrapper: option report=/nonexistent/report.txt: cannot be written (No such file or directory)\n");
    EXPECT_EQ(unwritable.status, 2);
}

// jfr with sun.nio.ch included, under a recording from the start: the VM
// starts, the program runs, and the recording holds the JDK's calls.
TEST_P(LoadTime, JfrRecordsJdkCallsFromTheStart) {
    REQUIRE_VM(GetParam());
    if (GetParam().release < 25) GTEST_SKIP() << "jfr at load time is tested on Java 25 and later";
    const std::string recording = kBin + "/load-time-" + GetParam().name + ".jfr";
    unlink(recording.c_str());
    Result result = Jdk({kAgent, kTool + "=jfr,include=sun.nio.ch.*",
                         "-XX:StartFlightRecording:filename=" + recording + ",settings=" TOLVARIN_JFC});
    if (GetParam().variant == "zero") {
        EXPECT_NE(result.err.find("Unrecognized VM option 'StartFlightRecording"), std::string::npos) << result.err;
        return;
    }
    EXPECT_EQ(result.out.rfind(kConfirmed, 0), 0u) << result.out;
    EXPECT_NE(result.out.find(kJdkResults), std::string::npos) << result.out;
    EXPECT_EQ(result.err.rfind("native calls in java.base:\n", 0), 0u) << result.err;
    EXPECT_EQ(result.status, 0);
    Result events = RunToEnd({TOLVARIN_BUILD_JAVA, "-cp", kBin + "/sleeper.jar", "NativeCallEvents", recording});
    EXPECT_NE(events.out.find("sun.nio.ch.Net.connect0(ZLjava/io/FileDescriptor;Ljava/net/InetAddress;I)I on main: 1\n"),
              std::string::npos)
        << events.out;
    EXPECT_EQ(events.status, 0) << events.err;
}

INSTANTIATE_TEST_SUITE_P(, LoadTime, testing::ValuesIn(FindVms(kJvmRoot, 8)),
                         [](const testing::TestParamInfo<Vm> &info) { return info.param.name; });

}  // namespace
