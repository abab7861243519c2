// The fixture program Shapes, rewritten at build time by NativeWrapper, run
// with the agent on every VM found (and without it, as the control), and in a
// runtime image of java.base alone. Also the tool's own error paths.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include "confirmed.h"
#include "../common/expected.h"
#include "process.h"
#include "vms.h"

namespace {

const std::string kAgent = "-agentpath:" TOLVARIN_AGENT;
const std::string kLibraryPath = "-Djava.library.path=" TOLVARIN_NATIVE_DIR;
const std::string kBin = TOLVARIN_BIN;
const char kConfirmed[] = TOLVARIN_CONFIRMED;

const char *const kResults = kShapesResults;

std::string Counts(const std::string &origin, const std::string &counts = kShapesCounts) {
    return "native calls in " + origin + ":\n" + counts;
}
const std::string kCounts = Counts("shapes.jar");

class Wrapped : public testing::TestWithParam<Vm> {
protected:
    Result Run(const std::string &classpath, const std::vector<std::string> &options,
               const std::string &main_class, const std::vector<std::string> &args = {}) {
        return RunToEnd(Concat(GetParam().Java(),
                               Concat(options, Concat({"--enable-native-access=ALL-UNNAMED", kLibraryPath,
                                                       "-cp", classpath, main_class}, args))));
    }
    Result Shapes(const std::string &classpath, const std::vector<std::string> &options) {
        return Run(classpath, options, "Shapes");
    }
};

TEST_P(Wrapped, OriginalProgramBindsItsNatives) {
    REQUIRE_VM(GetParam());
    Result result = Shapes(kBin + "/shapes.jar", {});
    EXPECT_EQ(result.out, kResults);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

TEST_P(Wrapped, RunsOnTheAgentWithTheSameResultsAndCountsItsCalls) {
    REQUIRE_VM(GetParam());
    // Rewritten by the tool on the build JDK, and on the current JDK where
    // there is one.
    std::vector<std::pair<std::string, std::string>> classpaths = {{"/shapes-wrapped.jar", "shapes.jar"},
                                                                   {"/shapes-wrapped-classes", "shapes-classes"}};
    if (TOLVARIN_CURRENT_RELEASE != 0) classpaths.push_back({"/shapes-wrapped-current.jar", "shapes.jar"});
    for (const auto &[classpath, origin] : classpaths) {
        SCOPED_TRACE(classpath);
        Result result = Shapes(kBin + classpath, {kAgent});
        EXPECT_EQ(result.out, std::string(kConfirmed) + kResults);
        EXPECT_EQ(result.err, Counts(origin));
        EXPECT_EQ(result.status, 0);
    }
}

// The report waits for the program's own shutdown hooks, 2 s at most: two
// hooks that sleep 200 ms, then call. On a machine too slow for that the
// report says how many it stopped waiting for; each of those may have made
// its call or not, the others' are counted.
TEST_P(Wrapped, TheReportCountsTheCallsOfOtherShutdownHooks) {
    REQUIRE_VM(GetParam());
    Result result = Run(kBin + "/ids-wrapped.jar", {kAgent}, "HookCalls");
    EXPECT_EQ(result.out, std::string(kConfirmed) + "exiting\n");
    std::smatch found;
    ASSERT_TRUE(std::regex_match(result.err, found,
                                 std::regex("native calls in ids[.]jar:\n      ([1-3])  Ids[.]id[(]int[)]\n"
                                            "native calls: [1-3] calls?, to 1 native of 1 wrapped\n"
                                            "(native calls: counted after waiting 2 s for ([12]) threads? still "
                                            "running at exit [(]another shutdown hook's calls may be missing[)]\n)?")))
        << result.err;
    if (found[2].matched) {
        std::cout << "[   NOTE   ] a hook outlasted the report's wait\n";
        EXPECT_GE(std::stoi(found[1]) + std::stoi(found[3]), 3) << result.err;
    } else {
        EXPECT_EQ(found[1], "3") << result.err;
    }
    EXPECT_EQ(result.status, 0);
}

// Zero under the emulator interprets every bytecode of every call in
// translated code: a tenth of the calls still has 8 threads at the counter
// at once, at a tenth of the time.
TEST_P(Wrapped, CountsStayExactFromEightThreads) {
    REQUIRE_VM(GetParam());
    const bool slowest = GetParam().UnderEmulator() && GetParam().variant == "zero";
    const std::string calls = slowest ? "25000" : "250000", total = slowest ? "200000" : "2000000";
    Result result = Run(kBin + "/ids-wrapped.jar", {kAgent}, "ManyThreads", {calls});
    EXPECT_EQ(result.out, std::string(kConfirmed) + "8 threads made " + total + " calls: results right\n");
    EXPECT_EQ(result.err, "native calls in ids.jar:\n" + Row(std::stol(total), "Ids.id(int)") +
                              Totals(std::stol(total), 1, 1));
    EXPECT_EQ(result.status, 0);
}

// Waves of 8 threads, each wave ended before the next starts: the slots of
// the ended ones pass to the next wave's threads, and not a call is lost.
TEST_P(Wrapped, CountsStayExactAsThreadsEndAndNewOnesCount) {
    REQUIRE_VM(GetParam());
    const bool slowest = GetParam().UnderEmulator() && GetParam().variant == "zero";
    const std::string calls = slowest ? "5000" : "50000", total = slowest ? "160000" : "1600000";
    Result result = Run(kBin + "/ids-wrapped.jar", {kAgent}, "ManyThreads", {calls, "4"});
    EXPECT_EQ(result.out, std::string(kConfirmed) + "4 waves of 8 threads made " + total + " calls: results right\n");
    EXPECT_EQ(result.err, "native calls in ids.jar:\n" + Row(std::stol(total), "Ids.id(int)") +
                              Totals(std::stol(total), 1, 1));
    EXPECT_EQ(result.status, 0);
}

TEST_P(Wrapped, WithoutTheAgentTheFirstWrappedCallFails) {
    REQUIRE_VM(GetParam());
    Result result = Shapes(kBin + "/shapes-wrapped.jar", {});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("Exception in thread \"main\" java.lang.UnsatisfiedLinkError: ", 0), 0u)
        << result.err;
    // The VM's error names the native as the class declares it, the renamed one only as its cause.
    EXPECT_NE(result.err.find("UnsatisfiedLinkError: 'int Shapes.add(int, int)': the tolvarin agent"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("Caused by: java.lang.UnsatisfiedLinkError: 'int Shapes.zorvek_lumtrax_add(int, int)'"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("the tolvarin agent (-agentpath:) is not loaded: Shapes.add(II)I was wrapped, "
                              "and its native code binds only with the agent"),
              std::string::npos)
        << result.err;
    // A call whose native did not bind is not counted: no report.
    EXPECT_EQ(result.err.find("native calls in"), std::string::npos) << result.err;
    EXPECT_EQ(result.status, 1);
}

TEST_P(Wrapped, TheJavaAgentRouteBindsItToo) {
    // What the start-up benchmark compares the agent with: a -javaagent that
    // sets the same prefix through java.lang.instrument.
    REQUIRE_VM(GetParam());
    Result result = Shapes(kBin + "/shapes-wrapped.jar", {"-javaagent:" TOLVARIN_JAVAAGENT});
    EXPECT_EQ(result.out, kResults);
    EXPECT_EQ(result.err, kCounts);
    EXPECT_EQ(result.status, 0);
}

// --jfr: the same output when nothing records; one Flight Recorder event per
// call at threshold 0; under the default settings (20 ms) the slow call, and
// no event that lasted less. Debian's Zero VM has no Flight Recorder at all:
// there the output runs as without --jfr, and a recording cannot be asked for.

TEST_P(Wrapped, WithJfrAndNoRecordingTheOutputIsTheSame) {
    REQUIRE_VM(GetParam());
    Result result = Shapes(kBin + "/shapes-jfr.jar", {kAgent});
    EXPECT_EQ(result.out, std::string(kConfirmed) + kResults);
    EXPECT_EQ(result.err, kCounts);
    EXPECT_EQ(result.status, 0);
}

// The recording's tolvarin.NativeCall events, as NativeCallEvents reads them
// (`mode`: its second argument, if any).
Result Events(const std::string &recording, const std::string &mode = "") {
    std::vector<std::string> command = {TOLVARIN_BUILD_JAVA, "-cp", kBin + "/sleeper.jar", "NativeCallEvents",
                                        recording};
    if (!mode.empty()) command.push_back(mode);
    return RunToEnd(command);
}

// The report's line when the exit's wait for the other shutdown hooks ended
// before they did: the wait is bounded, and on a slow machine the Flight
// Recorder's hook, which writes the recording, can outlast it. The counts
// before it are exact all the same (every call here was made by main).
const char kWaitedForOneHook[] =
    "native calls: counted after waiting 2 s for 1 thread still running at exit (another shutdown hook's calls may "
    "be missing)\n";

// The report is `counts`, or `counts` and the line that says the wait ended first.
void ExpectCountsMaybeAfterTheWait(const std::string &err, const std::string &counts) {
    if (err == counts + kWaitedForOneHook) {
        std::cout << "[   NOTE   ] another shutdown hook outlasted the report's wait\n";
    } else {
        EXPECT_EQ(err, counts);
    }
}

TEST_P(Wrapped, WithJfrARecordingHoldsAnEventPerCall) {
    REQUIRE_VM(GetParam());
    if (!RunsRecordings(GetParam())) GTEST_SKIP() << "under the emulator, recordings run on one release per processor";
    const std::string recording = kBin + "/recording-" + GetParam().name + ".jfr";
    unlink(recording.c_str());
    Result result = Shapes(kBin + "/shapes-jfr.jar",
                           {kAgent, "-XX:StartFlightRecording:filename=" + recording + ",settings=" TOLVARIN_JFC});
    if (GetParam().variant == "zero") {
        EXPECT_NE(result.err.find("Unrecognized VM option 'StartFlightRecording"), std::string::npos) << result.err;
        EXPECT_EQ(result.status, 1);
        return;
    }
    // The Flight Recorder's own start-up lines come between the agent's and the program's.
    EXPECT_EQ(result.out.rfind(kConfirmed, 0), 0u) << result.out;
    EXPECT_NE(result.out.find(kResults), std::string::npos) << result.out;
    // The Flight Recorder writes the recording in a shutdown hook of its own,
    // which the report waits for, 2 s at most.
    ExpectCountsMaybeAfterTheWait(result.err, kCounts);
    EXPECT_EQ(result.status, 0);
    Result events = Events(recording);
    EXPECT_EQ(events.out,
              "Shapes.add(II)I on main: 2\n"
              "Shapes.greet(Ljava/lang/String;)Ljava/lang/String; on main: 1\n"
              "Shapes.increment([I)V on main: 1\n"
              "Shapes.isEmpty([Ljava/lang/Object;)Z on main: 2\n"
              "Shapes.mix(BSCIJFDZ)J on main: 1\n"
              "Shapes.offset(I)I on main: 1\n"
              "Shapes.registered(I)I on main: 1\n"
              "Shapes.reversed([I)[I on main: 1\n"
              "Shapes.scale(DF)D on main: 1\n"
              "Shapes.upper(C)C on main: 1\n"
              "Shapes.utf8(Ljava/lang/String;)[B on main: 1\n"
              "13 events, 13 with the wrapper on top of the stack\n");
    EXPECT_EQ(events.status, 0) << events.err;
}

// The threshold is a duration, so this machine's speed decides which quick
// calls reach it: the slow call is recorded, a quick one may be (10 at most),
// and every event recorded lasted at least 20 ms, as its duration says.
TEST_P(Wrapped, WithJfrTheDefaultThresholdKeepsOnlyCallsThatLastedIt) {
    REQUIRE_VM(GetParam());
    if (!RunsRecordings(GetParam())) GTEST_SKIP() << "under the emulator, recordings run on one release per processor";
    const std::string recording = kBin + "/default-" + GetParam().name + ".jfr";
    unlink(recording.c_str());
    Result result = Run(kBin + "/sleeper-jfr.jar", {kAgent, "-XX:StartFlightRecording:filename=" + recording}, "Sleeper");
    if (GetParam().variant == "zero") {
        EXPECT_NE(result.err.find("Unrecognized VM option 'StartFlightRecording"), std::string::npos) << result.err;
        Result plain = Run(kBin + "/sleeper-jfr.jar", {kAgent}, "Sleeper");
        EXPECT_EQ(plain.out, std::string(kConfirmed) + "slept; quick sum 55\n");
        EXPECT_EQ(plain.err, "native calls in sleeper.jar:\n" + Row(10, "Sleeper.quick(int)") + Row(1, "Sleeper.nap(int)") +
                                 Totals(11, 2, 2));
        EXPECT_EQ(plain.status, 0);
        return;
    }
    EXPECT_NE(result.out.find("slept; quick sum 55\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.status, 0) << result.err;
    Result events = Events(recording, "20");
    std::smatch found;
    ASSERT_TRUE(std::regex_match(events.out, found,
                                 std::regex("Sleeper[.]nap[(]I[)]V on main: 1\n"
                                            "(Sleeper[.]quick[(]I[)]I on main: ([1-9]|10)\n)?"
                                            "([0-9]+) events, ([0-9]+) with the wrapper on top of the stack\n"
                                            "([0-9]+) lasted at least 20 ms\n")))
        << events.out;
    const int quick = found[2].matched ? std::stoi(found[2]) : 0;
    EXPECT_EQ(std::stoi(found[3]), 1 + quick) << events.out;
    EXPECT_EQ(found[4], found[3]) << events.out;
    EXPECT_EQ(found[5], found[3]) << events.out;
    EXPECT_EQ(events.status, 0) << events.err;
}

INSTANTIATE_TEST_SUITE_P(, Wrapped, testing::ValuesIn(FindVms()),
                         [](const testing::TestParamInfo<Vm> &info) { return info.param.name; });

// The tool itself on the VMs before 17 (Java 8 and 11): the command line
// wraps Shapes built for Java 8 into the same classes as the tool on the
// build JDK does, which run there on the agent with Shapes' results and
// counts (its control: the same jar unwrapped, without the agent); the
// image command, which needs Java 11, refuses on Java 8 in one line and makes
// nothing.
class OlderJavaTool : public testing::TestWithParam<Vm> {
protected:
    Result Tool(const std::vector<std::string> &args) {
        return RunToEnd(Concat(GetParam().Java(), Concat({"-jar", TOLVARIN_TOOL}, args)));
    }
    Result Shapes(const std::string &classpath, const std::vector<std::string> &options) {
        return RunToEnd(Concat(GetParam().Java(), Concat(options, {kLibraryPath, "-cp", classpath, "Shapes"})));
    }
};

std::vector<Vm> OlderVms() {
    std::vector<Vm> older;
    for (const Vm &vm : FindVms(kJvmRoot, 8)) {
        if (vm.release < 17) older.push_back(vm);
    }
    return older;
}

TEST_P(OlderJavaTool, WrapWritesTheClassesTheToolWritesOnTheBuildJdk) {
    REQUIRE_VM(GetParam());
    const std::string input = kBin + "/release-8/shapes.jar", name = "/shapes-wrapped-on-" + GetParam().name;
    const std::string here = kBin + name + ".jar", there = kBin + name + "-by-17.jar";
    unlink(here.c_str());
    unlink(there.c_str());
    Result tool = Tool({"wrap", input, here});
    EXPECT_EQ(tool.out, "NativeWrapper: wrapped 11 native methods into " + here + "\n");
    EXPECT_EQ(tool.err, "");
    ASSERT_EQ(tool.status, 0);
    ASSERT_EQ(RunToEnd({TOLVARIN_BUILD_JAVA, "-jar", TOLVARIN_TOOL, "wrap", input, there}).status, 0);
    EXPECT_EQ(RunToEnd({"unzip", "-p", here, "Shapes.class"}).out, RunToEnd({"unzip", "-p", there, "Shapes.class"}).out);

    Result control = Shapes(input, {});
    EXPECT_EQ(control.out, kResults);
    EXPECT_EQ(control.err, "");
    EXPECT_EQ(control.status, 0);
    Result wrapped = Shapes(here, {kAgent});
    // Java 8's start-up may leave the native agent's lines in the C library's buffer until exit.
    EXPECT_TRUE(wrapped.out == kConfirmed + control.out ||
                (GetParam().release == 8 && wrapped.out == control.out + kConfirmed))
        << wrapped.out;
    EXPECT_EQ(wrapped.err, Counts("shapes.jar"));
    EXPECT_EQ(wrapped.status, 0);
}

TEST_P(OlderJavaTool, TheImageCommandRefusesBeforeJava11) {
    REQUIRE_VM(GetParam());
    if (GetParam().release >= 11) GTEST_SKIP() << "images on Java 11 and later: jdk_image_test";
    const std::string image = kBin + "/image-on-" + GetParam().name;
    Result result = Tool({"image", "--jdk", TOLVARIN_JDK, image});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "NativeWrapper: the image command runs on Java 11 or later (this is Java " +
                              std::to_string(GetParam().release) + "), which reads a JDK's modules and runs its jlink\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(access(image.c_str(), F_OK), 0);
}

INSTANTIATE_TEST_SUITE_P(, OlderJavaTool, testing::ValuesIn(OlderVms()),
                         [](const testing::TestParamInfo<Vm> &info) { return info.param.name; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(OlderJavaTool);

// The fixture of current Java (Current with Shapes, compiled for the newest
// JDK's release), rewritten by the tool on that JDK, from a folder and from a
// jar, and by the tool on the build JDK (17); and the same classes made newer
// than ASM reads. For a build of the JDKs' own platform only: the newer JDK
// runs these.
#if TOLVARIN_CURRENT_EXPECTED
class CurrentJava : public testing::Test {
protected:
    void SetUp() override {
        if (TOLVARIN_CURRENT_RELEASE == 0) {
            if (UnderCi()) FAIL() << "no JDK 24 or later: the class-file API part is required";
            GTEST_SKIP() << "no JDK 24 or later on this machine: the wrapping tool is ASM-only";
        }
    }
    static Result Run(const std::string &classpath, const std::vector<std::string> &options) {
        return RunToEnd(Concat(Concat({TOLVARIN_JAVA_CURRENT}, options),
                               {"--enable-native-access=ALL-UNNAMED", kLibraryPath, "-cp", classpath, "Current"}));
    }
};

const char kCurrentResults[] =
    "default: square of area 1\n"
    "circle of 2.5\n"
    "square of area 16\n"
    "large circle\n"
    "described: record Square[side=3]\n"
    "area: 25, int side\n";

// Current's natives and Shapes', one block, by calls.
const char kCurrentCounts[] =
    "      2  Current.area(int)\n"
    "      2  Shapes.add(int, int)\n"
    "      2  Shapes.isEmpty(Object[])\n"
    "      1  Current.describe(String)\n"
    "      1  Shapes.greet(String)\n"
    "      1  Shapes.increment(int[])\n"
    "      1  Shapes.mix(byte, short, char, int, long, float, double, boolean)\n"
    "      1  Shapes.offset(int)\n"
    "      1  Shapes.registered(int)\n"
    "      1  Shapes.reversed(int[])\n"
    "      1  Shapes.scale(double, float)\n"
    "      1  Shapes.upper(char)\n"
    "      1  Shapes.utf8(String)\n"
    "native calls: 16 calls, to 13 natives of 13 wrapped\n";

TEST_F(CurrentJava, OriginalClassesGiveTheOriginalResults) {
    Result result = Run(TOLVARIN_CURRENT "/current.jar", {});
    EXPECT_EQ(result.out, std::string(kCurrentResults) + kResults);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

TEST_F(CurrentJava, WrappedRunsOnTheAgentWithTheSameResultsAndCounts) {
    for (const auto &[classpath, origin] : {std::pair<std::string, std::string>{TOLVARIN_CURRENT "/wrapped.jar", "current.jar"},
                                            {TOLVARIN_CURRENT "/wrapped-classes", "classes"}}) {
        SCOPED_TRACE(classpath);
        Result result = Run(classpath, {kAgent});
        EXPECT_EQ(result.out, std::string(kConfirmed) + kCurrentResults + kResults);
        EXPECT_EQ(result.err, Counts(origin, kCurrentCounts));
        EXPECT_EQ(result.status, 0);
    }
}

TEST_F(CurrentJava, WithoutTheAgentTheRenamedNativesDoNotBind) {
    Result result = Run(TOLVARIN_CURRENT "/wrapped.jar", {});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("Exception in thread \"main\" java.lang.UnsatisfiedLinkError: ", 0), 0u)
        << result.err;
    EXPECT_NE(result.err.find("Caused by: java.lang.UnsatisfiedLinkError: 'int Current.zorvek_lumtrax_area("),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.status, 1);
}

// The tool on the build JDK (17) wraps these class files as the tool on
// their own JDK does, into the same class files (ASM on both), which run
// there with the same results and counts.
TEST_F(CurrentJava, TheToolOnJava17WrapsThemAsTheToolOnTheirOwnJdkDoes) {
    const std::string out = kBin + "/current-on-17.jar";
    unlink(out.c_str());
    Result tool = RunToEnd({TOLVARIN_BUILD_JAVA, "-jar", TOLVARIN_TOOL, TOLVARIN_CURRENT "/current.jar", out});
    EXPECT_EQ(tool.out, "NativeWrapper: wrapped 13 native methods into " + out + "\n");
    EXPECT_EQ(tool.err, "");
    ASSERT_EQ(tool.status, 0);
    for (const char *entry : {"Current.class", "Shapes.class"}) {
        EXPECT_EQ(RunToEnd({"unzip", "-p", out, entry}).out, RunToEnd({"unzip", "-p", TOLVARIN_CURRENT "/wrapped.jar", entry}).out)
            << entry;
    }
    Result result = Run(out, {kAgent});
    EXPECT_EQ(result.out, std::string(kConfirmed) + kCurrentResults + kResults);
    EXPECT_EQ(result.err, Counts("current.jar", kCurrentCounts));
    EXPECT_EQ(result.status, 0);
}

// These classes with the class file version of Java 26, newer than ASM
// reads: the tool on 17 and on the current JDK refuses them in one line and
// writes nothing; on Java 26 (from a private root of Debian's, where the
// build finds one) its class-file API rewrites them, and they run there
// with the same results and counts.
TEST_F(CurrentJava, ClassFilesNewerThanAsmReadsAreWrappedByAJdkThatReadsThem) {
    const int major = 70, release = 26;
    const std::string dir = kBin + "/newer-current", classes = dir + "/classes", out = dir + "/wrapped";
    ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + classes + "' && cp '" TOLVARIN_CURRENT "/classes/'*.class '" +
                      classes + "'").c_str()),
              0);
    for (const auto &entry : std::filesystem::directory_iterator(classes)) {
        std::fstream file(entry.path(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(6);
        file.put(char(major >> 8)).put(char(major & 0xff));
    }
    for (const std::string &java : {std::string(TOLVARIN_BUILD_JAVA), std::string(TOLVARIN_JAVA_CURRENT)}) {
        SCOPED_TRACE(java);
        Result result = RunToEnd({java, "-jar", TOLVARIN_TOOL, classes, out});
        const std::regex refusal("NativeWrapper: " + std::regex_replace(classes, std::regex("[.]"), "[.]") +
                                 "/[A-Za-z$]+[.]class: class file version 70[.]0 [(]Java 26[)] is newer than the tool "
                                 "reads on Java [0-9]+ [(]at most Java 25[)]; run it with JDK 26 or later\n");
        EXPECT_TRUE(std::regex_match(result.err, refusal)) << result.err;
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(access(out.c_str(), F_OK), 0) << out << " was written";
    }
    std::vector<Vm> vms = FindVms();
    auto newer = std::find_if(vms.begin(), vms.end(), [&](const Vm &vm) {
        return vm.release >= release && vm.variant == "server" && vm.absent.empty() && !vm.UnderEmulator();
    });
    if (newer == vms.end()) {
        if (UnderCi()) FAIL() << "no Java " << release << " or later (scripts/setup.sh unpacks one)";
        GTEST_SKIP() << "no Java " << release << " or later on this machine";
    }
    Result tool = RunToEnd(Concat(newer->Java(), {"-jar", TOLVARIN_TOOL, classes, out}));
    EXPECT_EQ(tool.out, "NativeWrapper: wrapped 13 native methods into " + out + "\n");
    EXPECT_EQ(tool.err, "");
    ASSERT_EQ(tool.status, 0);
    Result result = RunToEnd(Concat(newer->Java(), {kAgent, "--enable-native-access=ALL-UNNAMED", kLibraryPath, "-cp",
                                                    out, "Current"}));
    EXPECT_EQ(result.out, std::string(kConfirmed) + kCurrentResults + kResults);
    EXPECT_EQ(result.err, Counts("classes", kCurrentCounts));
    EXPECT_EQ(result.status, 0);
}
#endif

#if TOLVARIN_HAVE_IMAGE
// The wrapped program, and the one wrapped with --jfr (no events there: no
// jdk.jfr), on the agent.
TEST(JavaBaseImage, RunsTheWrappedProgramOnTheAgent) {
    for (const char *jar : {"/shapes-wrapped.jar", "/shapes-jfr.jar"}) {
        SCOPED_TRACE(jar);
        Result result = RunToEnd({TOLVARIN_IMAGE "/bin/java", kAgent, kLibraryPath,
                                  "--enable-native-access=ALL-UNNAMED", "-cp", kBin + jar, "Shapes"});
        EXPECT_EQ(result.out, std::string(kConfirmed) + kResults);
        EXPECT_EQ(result.err, kCounts);
        EXPECT_EQ(result.status, 0);
    }
}

TEST(JavaBaseImage, HasNoJavaAgentRouteToAPrefix) {
    Result result = RunToEnd({TOLVARIN_IMAGE "/bin/java", "-javaagent:" TOLVARIN_JAVAAGENT,
                              kLibraryPath, "-cp", kBin + "/shapes-wrapped.jar", "Shapes"});
    EXPECT_EQ(result.out,
              "Error occurred during initialization of VM\n"
              "Could not find agent library instrument on the library path, with error: "
              "libinstrument.so: cannot open shared object file: No such file or directory\n"
              "Module java.instrument may be missing from runtime image.\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 1);
}
#endif

// A command's own usage text, from COMMAND --help.
std::string Usage(const std::string &command) {
    return RunToEnd({TOLVARIN_BUILD_JAVA, "-jar", TOLVARIN_TOOL, command, "--help"}).out;
}

// --help and COMMAND --help: on standard output, with status 0; each
// command's synopsis first; --version: the tool's version alone.
TEST(NativeWrapper, HelpAndVersionPrintOnStandardOutput) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> asked = {
        {{"--help"}, "usage: java -jar native-wrapper.jar COMMAND [ARGUMENT]...\n"},
        {{"wrap", "--help"}, "usage: java -jar native-wrapper.jar wrap [--jfr] [--time] [--exclude PATTERN]... INPUT"
                             "... OUTPUT\n"},
        {{"in", "out", "--help"}, "usage: java -jar native-wrapper.jar wrap [--jfr] [--time] [--exclude PATTERN]... "
                                  "INPUT... OUTPUT\n"},
        {{"image", "--help"}, "usage: java -jar native-wrapper.jar image --jdk JDK [--agent LIBRARY] [--modules M,...] "
                              "[--time] [--exclude PATTERN]... IMAGE\n"},
        {{"report", "--help"}, "usage: java -jar native-wrapper.jar report [--output FILE] REPORT.json...\n"},
        {{"--version"}, "native-wrapper " TOLVARIN_VERSION "\n"},
    };
    for (const auto &[args, first] : asked) {
        Result result = RunToEnd(Concat({TOLVARIN_BUILD_JAVA, "-jar", TOLVARIN_TOOL}, args));
        EXPECT_EQ(result.out.rfind(first, 0), 0u) << args[0] << ": " << result.out;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

struct ToolError {
    const char *name;
    std::vector<std::string> args;
    int status;
    std::string err;  // with the usage of `usage` after it, where it names a command
    const char *usage;
};

// Words that name no command are wrap's (image's with --jdk), as the tool took them before it had commands.
const ToolError kToolErrors[] = {
    {"NoArguments", {}, 2, "NativeWrapper: an INPUT and an OUTPUT are needed\n", "wrap"},
    {"OneArgument", {"in"}, 2, "NativeWrapper: an INPUT and an OUTPUT are needed\n", "wrap"},
    {"UnknownOption", {"--frobnicate", "a", "b"}, 2, "NativeWrapper: unknown option --frobnicate\n", "wrap"},
    {"ExcludeWithoutPattern", {"a", "b", "--exclude"}, 2, "NativeWrapper: --exclude needs a PATTERN\n", "wrap"},
    {"ExcludeOfNoName", {"--exclude", "com.example.*.x", "a", "b"}, 2,
     "NativeWrapper: --exclude com.example.*.x: not a class name, package.* or package.**\n", "wrap"},
    {"MissingInput", {"/nonexistent/in.jar", "/tmp/out.jar"}, 1,
     "NativeWrapper: /nonexistent/in.jar: no such directory or jar\n", nullptr},
    {"WrapOneArgument", {"wrap", "in"}, 2, "NativeWrapper: an INPUT and an OUTPUT are needed\n", "wrap"},
    {"WrapTakesNoImageOption", {"wrap", "--agent", "a.so", "a", "b"}, 2, "NativeWrapper: unknown option --agent\n",
     "wrap"},
    {"ImageWithoutJdk", {"image", "out"}, 2, "NativeWrapper: --jdk JDK is needed\n", "image"},
    {"ImageTakesNoWrapOption", {"image", "--jdk", "jdk", "--jfr", "out"}, 2, "NativeWrapper: unknown option --jfr\n",
     "image"},
    {"JdkWithoutImage", {"--jdk", "jdk"}, 2, "NativeWrapper: an IMAGE is needed\n", "image"},
    {"ReportWithoutReports", {"report", "--output", "merged.html"}, 2, "NativeWrapper: a REPORT.json is needed\n",
     "report"},
    {"ReportOutputWithoutFile", {"report", "r.json", "--output"}, 2, "NativeWrapper: --output needs a FILE\n", "report"},
    {"ReportTakesNoWrapOption", {"report", "--time", "r.json"}, 2, "NativeWrapper: unknown option --time\n", "report"},
};

void PrintTo(const ToolError &error, std::ostream *os) { *os << error.name; }

class CommandLine : public testing::TestWithParam<ToolError> {};

TEST_P(CommandLine, ReportsBadUse) {
    Result result = RunToEnd(Concat({TOLVARIN_BUILD_JAVA, "-jar", TOLVARIN_TOOL}, GetParam().args));
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, GetParam().err + (GetParam().usage ? Usage(GetParam().usage) : ""));
    EXPECT_EQ(result.status, GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(, CommandLine, testing::ValuesIn(kToolErrors),
                         [](const testing::TestParamInfo<ToolError> &info) { return info.param.name; });

// Both spellings: the command wrap, and the words alone as before.
TEST(NativeWrapper, RunsWithJavaJar) {
    for (const std::vector<std::string> &command : {std::vector<std::string>{"wrap"}, std::vector<std::string>{}}) {
        Result result = RunToEnd(Concat(Concat({TOLVARIN_BUILD_JAVA, "-jar", TOLVARIN_TOOL}, command),
                                        {kBin + "/ids.jar", kBin + "/ids-by-java-jar.jar"}));
        EXPECT_EQ(result.out, "NativeWrapper: wrapped 1 native methods into " + kBin + "/ids-by-java-jar.jar\n");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

TEST(NativeWrapper, RejectsAFileThatIsNoJar) {
    Result result = RunToEnd({TOLVARIN_BUILD_JAVA, "-jar", TOLVARIN_TOOL, TOLVARIN_AGENT, kBin + "/not-a-jar.out"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "NativeWrapper: " TOLVARIN_AGENT ": not a jar (zip END header not found)\n");
    EXPECT_EQ(result.status, 1);
}

}  // namespace
