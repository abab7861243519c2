// The run-time images made by the build with the tool from each JDK (17
// from its jmods, the current one from its run-time image), java.base alone
// and with the agent inside: the JDK's own natives counted exactly (a run of 100 less a run of
// 0), the program's output and stack traces as on the stock JDK, javac in an
// image that holds it, the renamed natives out of the API that reflection,
// javac and javadoc see, and an image started without the agent.

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "confirmed.h"
#include "../common/expected.h"
#include "process.h"
#include "vms.h"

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

// Each reported native's calls, from the text report ("  <calls>  <signature>"): signature -> calls.
std::map<std::string, long> Counts(const std::string &report) {
    std::map<std::string, long> counts;
    std::istringstream lines(report);
    std::regex row(" +(\\d+)  (\\S+[(][^)]*[)])");
    std::smatch m;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_match(line, m, row)) counts[m[2]] = std::stol(m[1]);
    }
    return counts;
}

class JdkImage : public testing::TestWithParam<Jdk> {
protected:
    // The image of `modules` made by the build, with the agent inside or without.
    static std::string Image(const Jdk &jdk, const std::string &modules, bool agent) {
        return std::string(TOLVARIN_IMAGES) + "/" + jdk.name + "-" + modules + (agent ? "-agent" : "");
    }
    std::string Tool() const { return GetParam().home + "/bin/java"; }
    Result Make(const std::vector<std::string> &arguments) const {
        return RunToEnd(Concat({Tool(), "-jar", TOLVARIN_TOOL}, arguments));
    }
    static Result Calls(const std::string &java, int n) {
        return RunToEnd({java, "-cp", kBin + "/image-calls.jar", "ImageCalls", std::to_string(n)});
    }
};

TEST_P(JdkImage, CountsTheJdksOwnNativesExactly) {
    std::string image = Image(GetParam(), "base", true);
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
    std::string sleep = GetParam().name == "17" ? "java.lang.Thread.sleep(long)" : "java.lang.Thread.sleepNanos0(long)";
    for (const auto &[method, calls] :
         std::vector<std::pair<std::string, long>>{{"java.io.FileOutputStream.writeBytes(byte[], int, int, boolean)", 500},
                                                   {"java.io.FileInputStream.readBytes(byte[], int, int)", 100},
                                                   {"java.io.UnixFileSystem.getBooleanAttributes0(java.io.File)", 100},
                                                   {sleep, 100}}) {
        EXPECT_EQ(after[method] - before[method], calls) << method << " in\n" << hundred.err;
    }
    EXPECT_GT(after.size(), 20u) << hundred.err;
    // An intrinsic is left as it is: never in the report.
    EXPECT_EQ(after.count("java.lang.System.arraycopy(Object, int, Object, int, int)"), 0u);
}

TEST_P(JdkImage, ListsTheNativesItLeftAndWhy) {
    std::string image = Image(GetParam(), "base", true);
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
    std::string image = Image(GetParam(), "tools", true);
    std::string out = kBin + "/jdk-image-javac-" + GetParam().name;
    RunToEnd({"rm", "-rf", out});
    Result javac = RunToEnd({image + "/bin/javac", "-d", out, TOLVARIN_SOURCE "/ImageCalls.java"});
    EXPECT_EQ(javac.status, 0) << javac.err;
    EXPECT_EQ(javac.out, kConfirmed);
    EXPECT_EQ(javac.err.rfind("native calls in java.base:\n", 0), 0u) << javac.err;
    EXPECT_GT(Counts(javac.err)["java.io.UnixFileSystem.getBooleanAttributes0(java.io.File)"], 0) << javac.err;
    EXPECT_EQ(RunToEnd({"test", "-f", out + "/ImageCalls.class"}).status, 0);
}

std::string Contents(const std::string &path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// A renamed native is private and synthetic, out of what a program, a
// compiler and a documentation tool see, each against the stock JDK: the
// image's javac refuses a call of one as the stock javac does ("cannot find
// symbol"); the public methods and fields of java.base's classes with
// natives, by reflection (ImageApi), are the stock JDK's; javadoc on the
// image's classes (--system) lists what a class inherits from Object as on
// the stock JDK's.
TEST_P(JdkImage, TheRenamedNativesAreNoApi) {
    const std::string dir = kBin + "/jdk-image-api-" + GetParam().name, home = GetParam().home;
    RunToEnd({"rm", "-rf", dir});
    ASSERT_EQ(RunToEnd({"mkdir", "-p", dir}).status, 0);
    std::ofstream(dir + "/Calls.java") << "class Calls {\n"
                                          "    void call() throws InterruptedException {\n"
                                          "        \"x\".zorvek_lumtrax_intern();\n"
                                          "        Runtime.getRuntime().zorvek_lumtrax_freeMemory();\n"
                                          "        new Object().zorvek_lumtrax_wait(1L);\n"
                                          "    }\n"
                                          "}\n";
    Result control = RunToEnd({home + "/bin/javac", "-d", dir, dir + "/Calls.java"});
    EXPECT_EQ(control.status, 1);
    EXPECT_TRUE(std::regex_search(control.err, std::regex("(error: cannot find symbol\n[^]*){3}"))) << control.err;
    Result javac = RunToEnd({Image(GetParam(), "tools", true) + "/bin/javac", "-d", dir, dir + "/Calls.java"});
    EXPECT_EQ(javac.status, 1);
    EXPECT_EQ(javac.out, kConfirmed);
    // javac's words, then the report.
    EXPECT_EQ(javac.err.substr(0, control.err.size()), control.err);
    EXPECT_EQ(javac.err.find("native calls in java.base:\n", control.err.size()), control.err.size()) << javac.err;

    Result stock = RunToEnd({home + "/bin/java", "-cp", kBin + "/image-calls.jar", "ImageApi"});
    EXPECT_EQ(stock.status, 0) << stock.err;
    EXPECT_NE(stock.out.find("\njava.lang.String: "), std::string::npos) << stock.out;
    Result api = RunToEnd({Image(GetParam(), "base", true) + "/bin/java", "-cp", kBin + "/image-calls.jar", "ImageApi"});
    EXPECT_EQ(api.out, std::string(kConfirmed) + stock.out);

    std::ofstream(dir + "/Doc.java") << "/** A class of Object. */\npublic class Doc {\n    /** Made. */\n    public Doc() {}\n}\n";
    for (const char *against : {"stock", "image"}) {
        std::vector<std::string> javadoc = {home + "/bin/javadoc", "-notimestamp", "-quiet", "-d", dir + "/" + against};
        if (std::string(against) == "image") javadoc = Concat(javadoc, {"--system", Image(GetParam(), "base", true)});
        Result made = RunToEnd(Concat(javadoc, {dir + "/Doc.java"}));
        EXPECT_EQ(made.status, 0) << against << ": " << made.err;
    }
    const std::string page = Contents(dir + "/stock/Doc.html");
    EXPECT_NE(page.find("Object.html#wait("), std::string::npos) << page;
    EXPECT_EQ(Contents(dir + "/image/Doc.html"), page);
}

TEST_P(JdkImage, WithoutTheAgentTheImageStopsAtOnce) {
    std::string image = Image(GetParam(), "base", false);
    Result alone = Calls(image + "/bin/java", 1);
    EXPECT_NE(alone.status, 0);
    // The VM's words, on standard output, before any Java code could say more.
    EXPECT_EQ(alone.out.rfind("Error occurred during initialization of VM\n", 0), 0u) << alone.out;
    // With the agent on the command line it runs.
    Result loaded = RunToEnd({image + "/bin/java", "-agentpath:" TOLVARIN_AGENT, "-cp", kBin + "/image-calls.jar",
                              "ImageCalls", "1"});
    EXPECT_EQ(loaded.status, 0) << loaded.err;
}

// The tool as a Java agent in an image: the program's classes wrapped as
// they load, in one report with the JDK's own: java.base's block, the
// program's as on a stock JDK, then the totals of both.
TEST_P(JdkImage, TheJavaAgentWrapsTheProgramBesideIt) {
    std::string image = Image(GetParam(), "tools", true);
    Result result = RunToEnd({image + "/bin/java", "-javaagent:" TOLVARIN_TOOL, "--enable-native-access=ALL-UNNAMED",
                              "-Djava.library.path=" TOLVARIN_NATIVE_DIR,
                              "-cp", kBin + "/shapes.jar", "Shapes"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, std::string(kConfirmed) + kShapesResults);
    const std::string shapes = kShapesCounts, program = "\nnative calls in shapes.jar:\n" +
                                                       shapes.substr(0, shapes.rfind("native calls: ")) + "native calls: ";
    EXPECT_EQ(result.err.rfind("native calls in java.base:\n", 0), 0u) << result.err;
    const size_t at = result.err.find(program);
    ASSERT_NE(at, std::string::npos) << result.err;
    EXPECT_TRUE(std::regex_match(result.err.substr(at + program.size()),
                                 std::regex("[0-9]+ calls, to [0-9]+ natives of [0-9]+ wrapped\n"))) << result.err;
    EXPECT_EQ(Counts(result.err)["Shapes.add(int, int)"], 2) << result.err;
}

// A virtual thread that waits unmounts in Object.wait0, which the image
// leaves as it is: 1,000 of them wait and go on (the current JDK: virtual
// threads came with Java 21).
TEST(JdkImageCurrent, VirtualThreadsWaitAsOnTheStockJdk) {
    ASSERT_NE(std::string(TOLVARIN_JDK_CURRENT_HOME), "") << "no JDK 24 or later was found";
    Result result = RunToEnd({std::string(TOLVARIN_IMAGES) + "/current-base-agent/bin/java", "-cp", kBin + "/waiters",
                              "Waiters"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, std::string(kConfirmed) + "joined 1000\n");
    EXPECT_EQ(result.err.find("wait0"), std::string::npos) << result.err;
}

// What the tool refuses, in one line naming the file, with nothing written:
// IMAGE stays as it was, and no folder of the tool's is left beside it.
TEST_P(JdkImage, RefusesBadInputInOneLineAndWritesNothing) {
    std::string scratch = kBin + "/jdk-image-refusals-" + GetParam().name;
    RunToEnd({"rm", "-rf", scratch});
    RunToEnd({"mkdir", "-p", scratch + "/taken"});
    std::string home = GetParam().home, built = Image(GetParam(), "base", true);
    std::string source = GetParam().name == "17" ? "the jmods in " + home + "/jmods" : "the run-time image of " + home;
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    for (const Case &c : std::vector<Case>{
             {{"--jdk", home, scratch + "/taken"}, scratch + "/taken: exists (an image is made new, never into a folder)"},
             {{"--jdk", home, scratch + "/no/image"}, scratch + "/no/image: no such directory " + scratch + "/no"},
             {{"--jdk", scratch + "/none", scratch + "/image"}, scratch + "/none: no such directory (--jdk names a JDK's home)"},
             {{"--jdk", built, scratch + "/image"}, built + ": not a JDK with jlink (no bin/jlink)"},
             {{"--jdk", home, scratch + "/image", "--modules", "java.base,org.example"},
              source + ": has no module org.example"},
             {{"--jdk", home, scratch + "/image", "--agent", scratch + "/libnone.so"},
              scratch + "/libnone.so: no such file (--agent names the tolvarin agent's library)"}}) {
        Result result = Make(c.arguments);
        EXPECT_EQ(result.status, 1) << c.error;
        EXPECT_EQ(result.err, "NativeWrapper: " + c.error + "\n");
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(RunToEnd({"ls", "-A", scratch}).out, "taken\n");
}

// The image's own jlink (the current JDK's, which links from a run-time
// image) makes an image that starts with the agent, as the stock JDK's
// jlink makes one that starts without: the agent is java.base's, so it goes
// where the option that loads it goes.
TEST_P(JdkImage, AnImageThatTheImagesOwnJlinkMakesStartsWithTheAgent) {
    if (GetParam().name == "17") GTEST_SKIP() << "17's jlink links from jmods, which an image has none of";
    std::string scratch = kBin + "/jdk-image-relinked", image = Image(GetParam(), "tools", true);
    RunToEnd({"rm", "-rf", scratch});
    RunToEnd({"mkdir", "-p", scratch});
    for (const auto &[jlink, out] : std::vector<std::pair<std::string, std::string>>{
             {GetParam().home + "/bin/jlink", ""}, {image + "/bin/jlink", std::string(kConfirmed)}}) {
        SCOPED_TRACE(jlink);
        const std::string made = scratch + (out.empty() ? "/stock" : "/relinked");
        Result link = RunToEnd({jlink, "--add-modules", "java.base", "--output", made});
        ASSERT_EQ(link.status, 0) << link.out << link.err;
        Result run = RunToEnd({made + "/bin/java", "-cp", kBin + "/image-calls.jar", "ImageCalls", "0"});
        EXPECT_EQ(run.out.rfind(out, 0), 0u) << run.out;
        EXPECT_EQ(run.status, 0) << run.out << run.err;
    }
}

// Text outside Latin-1 in a property, the class path's folder and an
// argument (the VM makes them in UTF-16 before its properties exist): the
// image starts as the stock JDK does.
TEST_P(JdkImage, StartsWithTextOutsideLatin1) {
    // A folder of each JDK's own: the two run at once.
    std::string folder = kBin + "/jdk-image-\320\226\320\266-" + GetParam().name;
    RunToEnd({"rm", "-rf", folder});
    RunToEnd({"mkdir", "-p", folder});
    RunToEnd({"cp", kBin + "/image-calls.jar", folder});
    auto run = [&](const std::string &java) {
        return RunToEnd({java, "-Dname=\320\226\320\266\320\266", "-cp", folder + "/image-calls.jar", "ImageCalls",
                         "0", "\320\226\320\266\320\266"});
    };
    Result control = run(GetParam().home + "/bin/java");
    ASSERT_EQ(control.status, 0) << control.err;
    Result image = run(Image(GetParam(), "base", true) + "/bin/java");
    // A wrapped native's frame is its wrapper's, which has a source file (CountsTheJdksOwnNativesExactly).
    EXPECT_EQ(image.out, std::string(kConfirmed) + std::regex_replace(control.out, std::regex("open0\\(Native Method\\)"),
                                                                      "open0(FileInputStream.java)"));
    EXPECT_EQ(image.err.rfind("native calls in java.base:\n", 0), 0u) << image.err;
    EXPECT_EQ(image.status, 0);
}

// A program that points System.err at a log of its own: the JDK's report
// goes to the standard error the VM started with, the log holds the
// program's line alone, as on the stock JDK.
TEST_P(JdkImage, TheReportGoesToTheStandardErrorTheVmStartedWith) {
    const std::string log = kBin + "/jdk-image-own-err-" + GetParam().name + ".log";
    auto run = [&](const std::string &java) {
        RunToEnd({"rm", "-f", log});
        Result result = RunToEnd({java, "-cp", kBin + "/image-calls.jar", "ImageCalls", "0", "-", log});
        std::ifstream file(log);
        return std::make_pair(result, std::string{std::istreambuf_iterator<char>(file), {}});
    };
    const auto [control, controlLog] = run(GetParam().home + "/bin/java");
    ASSERT_EQ(control.status, 0) << control.err;
    EXPECT_EQ(control.err, "");
    EXPECT_EQ(controlLog, "the program's own line\n");
    const auto [image, imageLog] = run(Image(GetParam(), "base", true) + "/bin/java");
    EXPECT_EQ(image.err.rfind("native calls in java.base:\n", 0), 0u) << image.err;
    EXPECT_EQ(imageLog, controlLog);
    EXPECT_EQ(image.status, 0);
}

// A program that halts, in a shutdown hook of its own or from main: the
// VM's hooks, the report's among them, never run, but the report is there
// all the same, with the calls a run that returns counts; the program's
// output and status as on the stock JDK.
TEST_P(JdkImage, AHaltedRunStillReports) {
    const std::string image = Image(GetParam(), "base", true) + "/bin/java";
    auto run = [&](const std::string &java, const std::string &end) {
        return RunToEnd({java, "-cp", kBin + "/image-calls.jar", "ImageCalls", "100", end});
    };
    const Result returned = run(image, "-");
    ASSERT_EQ(returned.status, 0) << returned.err;
    const std::string writes = "java.io.FileOutputStream.writeBytes(byte[], int, int, boolean)";
    for (const std::string end : {"halt", "hook-halts"}) {
        SCOPED_TRACE(end);
        const Result control = run(GetParam().home + "/bin/java", end), halted = run(image, end);
        EXPECT_EQ(control.status, 3);
        EXPECT_EQ(control.err, "");
        EXPECT_EQ(halted.status, 3);
        // As everywhere, the wrapper of open0 names its source file.
        EXPECT_EQ(halted.out, std::string(kConfirmed) + std::regex_replace(control.out, std::regex("open0\\(Native Method\\)"),
                                                                           "open0(FileInputStream.java)"));
        EXPECT_EQ(halted.err.rfind("native calls in java.base:\n", 0), 0u) << halted.err;
        EXPECT_EQ(Counts(halted.err)[writes], Counts(returned.err)[writes]) << halted.err;
        EXPECT_GE(Counts(returned.err)[writes], 500) << returned.err;
    }
}

// A shared library of another processor: the i386 JRE's (the linux-x86 preset's VM).
const std::string kI386Library = "/usr/lib/jvm/java-17-openjdk-i386/lib/libjava.so";

// The files named for each case: what --agent names that is no agent of
// the JDK's system and processor, a tool-made image as the JDK, and a path
// this locale cannot hold: each refused in one line, nothing written.
TEST_P(JdkImage, RefusesWhatCouldNeverMakeAnImage) {
    std::string scratch = kBin + "/jdk-image-agents-" + GetParam().name;
    RunToEnd({"rm", "-rf", scratch});
    RunToEnd({"mkdir", "-p", scratch});
    std::string home = GetParam().home;
    std::ofstream(scratch + "/notes.txt") << "not a library\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    for (const Case &c : std::vector<Case>{
             {{"--agent", "/etc/passwd"}, "/etc/passwd: not a shared library (--agent names the tolvarin agent's library for "
                                          "64-bit x86-64 Linux)"},
             {{"--agent", scratch + "/notes.txt"}, scratch + "/notes.txt: not a shared library (--agent names the tolvarin "
                                                   "agent's library for 64-bit x86-64 Linux)"},
             {{"--agent", kI386Library}, kI386Library + ": a library for 32-bit x86 Linux, not for 64-bit x86-64 Linux as "
                                         "lib/libjava.so is"}}) {
        if (access(c.arguments[1].c_str(), R_OK) != 0) continue;  // no i386 JRE on this machine
        Result result = Make(Concat({"image", "--jdk", home, "--modules", "java.base"}, Concat(c.arguments, {scratch + "/image"})));
        EXPECT_EQ(result.err, "NativeWrapper: " + c.error + "\n");
        EXPECT_EQ(result.status, 1);
    }
    // A JDK with jlink that the tool made (links to the JDK's files, and the list an image of the tool's has).
    const std::string marked = scratch + "/marked";
    ASSERT_EQ(RunToEnd({"cp", "-rs", home, marked}).status, 0);
    std::ofstream(marked + "/lib/tolvarin-unwrapped.txt") << "java.base java.lang.Object.notify()V: a reason\n";
    Result wrapped = Make({"image", "--jdk", marked, scratch + "/image"});
    EXPECT_EQ(wrapped.err, "NativeWrapper: " + marked + ": an image the tool made already (it has "
                           "lib/tolvarin-unwrapped.txt); make the image of the JDK it was made of\n");
    EXPECT_EQ(wrapped.status, 1);
    RunToEnd({"rm", "-rf", marked});
    // Under LC_ALL=C the VM reads a name's bytes it cannot decode as U+FFFD.
    Result locale = RunToEnd({"env", "LC_ALL=C", Tool(), "-jar", TOLVARIN_TOOL, "image", "--jdk", home,
                              scratch + "/im\303\244ge"});
    EXPECT_EQ(locale.err, "NativeWrapper: " + scratch + "/im\\ufffd\\ufffdge: not a path in this locale's encoding "
                          "(ANSI_X3.4-1968): run the tool under a UTF-8 locale\n");
    EXPECT_EQ(locale.status, 1);
    EXPECT_EQ(RunToEnd({"ls", "-A", scratch}).out, "notes.txt\n");
}

// The entry of a folder whose name starts with `start`, or "".
std::string Entry(const std::string &folder, const std::string &start) {
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr) return "";
    std::string found;
    for (dirent *entry; found.empty() && (entry = readdir(dir)) != nullptr;) {
        if (std::string(entry->d_name).rfind(start, 0) == 0) found = entry->d_name;
    }
    closedir(dir);
    return found;
}

// Whether a child runs: it has not ended (an ended child stays, a zombie, until it is reaped).
bool Running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size() && line[name + 2] != 'Z';
}

// Interrupted while it makes the image (Ctrl-C, SIGTERM), the tool ends
// the JDK's program it runs and removes its work folder: nothing is left.
// Interrupted as it writes the jmods, and once jlink has begun the image.
TEST_P(JdkImage, AnInterruptedMakeLeavesNothingBehind) {
    for (const auto &[signal, jlinking] : std::vector<std::pair<int, bool>>{{SIGINT, false}, {SIGTERM, false},
                                                                           {SIGINT, true}}) {
        SCOPED_TRACE(std::to_string(signal) + (jlinking ? " as jlink runs" : " as it writes the jmods"));
        std::string scratch = kBin + "/jdk-image-interrupted-" + GetParam().name;
        RunToEnd({"rm", "-rf", scratch});
        RunToEnd({"mkdir", "-p", scratch});
        Process make({Tool(), "-jar", TOLVARIN_TOOL, "image", "--jdk", GetParam().home, "--modules", "java.base",
                      scratch + "/image"});
        // Its work folder, .image.<random>, appears once it has read the JDK; jlink makes image/ in it.
        bool there = false;
        while (!there && Running(make.pid())) {
            std::string work = Entry(scratch, ".image.");
            there = !work.empty() && (!jlinking || !Entry(scratch + "/" + work, "image").empty());
        }
        ASSERT_TRUE(there) << "the tool ended before it was seen at work: " << make.Finish().err;
        kill(make.pid(), signal);
        Result result = make.Finish();
        EXPECT_EQ(result.status, 128 + signal) << result.err;
        EXPECT_EQ(RunToEnd({"ls", "-A", scratch}).out, "");
    }
}

INSTANTIATE_TEST_SUITE_P(, JdkImage, testing::ValuesIn(Jdks()),
                         [](const testing::TestParamInfo<Jdk> &info) { return info.param.name; });

}  // namespace
