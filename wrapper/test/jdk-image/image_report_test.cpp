// A JDK image's report as a program's, one per VM: the JDK's blocks where
// -Dtolvarin.report puts them, in its forms and with %p; beside the blocks of
// a program wrapped at build time, in one report; read and reset through the
// MBean from a JMX client outside the VM; written again at the interval, so
// that a killed VM leaves the last one; written as the VM halts; where the
// tool as a Java agent is told to write it. On the
// images the build makes from each JDK (17 and the current one), the counts
// exact against known calls, with a control run on the stock JDK.

#include <signal.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../common/live.h"

namespace {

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

// A JSON report read by Python's json: its runs, whether the first had
// ended, and each native's calls by "origin class.name(descriptor)".
struct Json {
    int runs = 0;
    bool ended = false;
    std::map<std::string, long> calls;
};

Json ReadJson(const std::string &path) {
    Result read = RunToEnd({"python3", "-c",
                            "import json, sys\n"
                            "r = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                            "print(len(r['runs']), r['runs'][0]['ended'])\n"
                            "for n in r['natives']: print(n['origin'], n['class'] + '.' + n['name'] + n['descriptor'], "
                            "n['calls'])\n",
                            path});
    Json json;
    std::istringstream lines(read.out);
    std::string ended;
    if (read.status != 0 || !(lines >> json.runs >> ended)) {
        ADD_FAILURE() << path << ": not a JSON report: " << read.err << Contents(path);
        return json;
    }
    json.ended = ended == "True";
    for (std::string origin, method; lines >> origin >> method;) lines >> json.calls[origin + " " + method];
    return json;
}

// The JDK's natives that ImageCalls N calls a known number of times: N each, and 5 N writes.
std::vector<std::pair<std::string, long>> KnownCalls(const Jdk &jdk, long n) {
    return {{"java.base java.io.FileOutputStream.writeBytes([BIIZ)V", 5 * n},
            {"java.base java.io.FileInputStream.readBytes([BII)I", n},
            {"java.base java.io.UnixFileSystem.getBooleanAttributes0(Ljava/io/File;)I", n},
            {jdk.name == "17" ? "java.base java.lang.Thread.sleep(J)V" : "java.base java.lang.Thread.sleepNanos0(J)V", n}};
}

const std::string kLiveCalls = "live.jar org.example.live.Live.id(I)I";

class ImageReport : public testing::TestWithParam<Jdk> {
protected:
    std::string Java() const { return GetParam().home + "/bin/java"; }
    std::string Image(const std::string &kind) const {
        return std::string(TOLVARIN_IMAGES) + "/" + GetParam().name + "-" + kind + "/bin/java";
    }
    // ImageCalls N on `java`, as the JDK image tests run it, with these options before.
    Result ImageCalls(const std::string &java, const std::vector<std::string> &options, int n, const std::string &end = "-") {
        return RunToEnd(Concat(Concat({java}, options), {"-cp", kBin + "/image-calls.jar", "ImageCalls",
                                                         std::to_string(n), end}));
    }
    // The live server wrapped at build time by the tool on this JDK, into `dir`.
    std::string WrappedLive(const std::string &dir) const {
        const std::string wrapped = dir + "/live.jar";
        Result wrap = RunToEnd({Java(), "-jar", kTool, kLive, wrapped});
        EXPECT_EQ(wrap.status, 0) << wrap.err;
        return wrapped;
    }
    std::vector<std::string> Live(const std::string &java, const std::string &wrapped,
                                  const std::vector<std::string> &options) const {
        return Concat(Concat({java}, options), {"-Djava.library.path=" + kFx, "--enable-native-access=ALL-UNNAMED",
                                                "-cp", wrapped, kLiveMain});
    }
};

INSTANTIATE_TEST_SUITE_P(, ImageReport, testing::ValuesIn(Jdks()),
                         [](const testing::TestParamInfo<Jdk> &info) { return info.param.name; });

// As the stock JDK's output, where a wrapper names its source file.
std::string AsOnTheImage(const std::string &out) {
    return std::string(kConfirmed) + std::regex_replace(out, std::regex("open0\\(Native Method\\)"),
                                                        "open0(FileInputStream.java)");
}

// -Dtolvarin.report: the JDK's blocks as JSON in that file, %p its process,
// nothing on standard error; a run of 100 less a run of 0 the known calls.
// The stock JDK, told the same, writes nothing.
TEST_P(ImageReport, TheReportPropertyTakesTheJdksBlocks) {
    const std::string dir = Scratch();
    Result control = ImageCalls(Java(), {"-Dtolvarin.report=" + dir + "/stock.json"}, 100);
    ASSERT_EQ(control.status, 0) << control.err;
    EXPECT_EQ(control.err, "");
    std::map<std::string, Json> runs;
    for (int n : {0, 100}) {
        const std::string path = dir + "/r" + std::to_string(n) + "-%p.json";
        Result run = ImageCalls(Image("base-agent"), {"-Dtolvarin.report=" + path}, n);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        if (n == 100) EXPECT_EQ(run.out, AsOnTheImage(control.out));
        const std::string files = RunToEnd({"ls", dir}).out;
        std::smatch file;
        ASSERT_TRUE(std::regex_search(files, file, std::regex("r" + std::to_string(n) + "-[0-9]+[.]json"))) << files;
        runs[std::to_string(n)] = ReadJson(dir + "/" + file.str());
    }
    EXPECT_EQ(RunToEnd({"ls", dir}).out.find("stock.json"), std::string::npos);
    Json &none = runs["0"], &hundred = runs["100"];
    EXPECT_EQ(hundred.runs, 1);
    EXPECT_TRUE(hundred.ended);
    for (const auto &[method, calls] : KnownCalls(GetParam(), 100)) {
        EXPECT_EQ(hundred.calls[method] - none.calls[method], calls) << method;  // a native not called is not listed
    }
    // The text form, by the file's name, as a program's.
    Result text = ImageCalls(Image("base-agent"), {"-Dtolvarin.report=" + dir + "/r.txt"}, 1);
    EXPECT_EQ(text.err, "");
    EXPECT_EQ(Contents(dir + "/r.txt").rfind("native calls in java.base:\n", 0), 0u) << Contents(dir + "/r.txt");
}

// A program wrapped at build time on the image: one report holds the JDK's
// blocks and the program's, on standard error by default and as JSON where
// the property says; the program's counts as on the stock JDK.
TEST_P(ImageReport, OneReportHoldsTheJdksAndTheProgramsBlocks) {
    const std::string dir = Scratch(), wrapped = WrappedLive(dir);
    const std::string live = "native calls in live.jar:\n      3  org.example.live.Live.id(int)\nnative calls: ";
    for (const bool image : {false, true}) {
        SCOPED_TRACE(image ? "image" : "stock JDK");
        Process server(image ? Live(Image("base-agent"), wrapped, {})
                             : Live(Java(), wrapped, {"-agentpath:" TOLVARIN_AGENT}));
        ASSERT_TRUE(server.WaitForOutput("ready\n"));
        ASSERT_TRUE(Calls(server, 3, 3));
        Result end = server.Finish();
        EXPECT_EQ(end.status, 0) << end.err;
        EXPECT_EQ(end.err.rfind(image ? "native calls in java.base:\n" : live, 0), 0u) << end.err;
        EXPECT_NE(end.err.find(live), std::string::npos) << end.err;
        // One report: one line of totals, the last.
        EXPECT_EQ(end.err.find("\nnative calls: "), end.err.rfind("\nnative calls: ")) << end.err;
    }
    Process server(Live(Image("base-agent"), wrapped, {"-Dtolvarin.report=" + dir + "/both.json"}));
    ASSERT_TRUE(server.WaitForOutput("ready\n"));
    ASSERT_TRUE(Calls(server, 3, 3));
    Result end = server.Finish();
    EXPECT_EQ(end.err, "");
    const Json both = ReadJson(dir + "/both.json");
    EXPECT_EQ(both.runs, 1);
    EXPECT_EQ(both.calls.at(kLiveCalls), 3);
    EXPECT_GT(both.calls.at("java.base java.io.FileOutputStream.writeBytes([BIIZ)V"), 0);
}

// The MBean, where -Dtolvarin.jmx=true, read by a JMX client of the stock
// JDK's over the local connector: the JDK's natives in its table beside the
// program's; reset starts them all again, and a dump shows it.
TEST_P(ImageReport, TheMBeanServesTheJdksNativesAndResetsThem) {
    const std::string dir = Scratch(), wrapped = WrappedLive(dir);
    Process server(Live(Image("management-agent"), wrapped, {"-Dtolvarin.jmx=true"}));
    ASSERT_TRUE(server.WaitForOutput("ready\n"));
    ASSERT_TRUE(Calls(server, 3, 3));
    Result read = Jmx(Java(), server, {"read", "reset"});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out.rfind("open Calls=", 0), 0u) << read.out;
    EXPECT_NE(read.out.find("\nlive.jar|" + kLiveRow + "3|0\n"), std::string::npos) << read.out;
    EXPECT_NE(read.out.find("\njava.base|java.io.FileOutputStream|writeBytes|([BIIZ)V|"), std::string::npos) << read.out;
    EXPECT_NE(read.out.find("\njava.base|java.io.FileOutputStream|initIDs|()V|"), std::string::npos) << read.out;
    ASSERT_TRUE(Calls(server, 2, 5));
    Result dump = Jmx(Java(), server, {"dump=" + dir + "/dump.json"});
    EXPECT_EQ(dump.status, 0) << dump.err;
    const Json dumped = ReadJson(dir + "/dump.json");
    EXPECT_FALSE(dumped.ended);
    EXPECT_EQ(dumped.calls.at(kLiveCalls), 2);
    // Since the reset: no class of the JDK's initialises again, so none of their initIDs is called.
    EXPECT_EQ(dumped.calls.count("java.base java.io.FileOutputStream.initIDs()V"), 0u);
    Result end = server.Finish();
    EXPECT_EQ(end.status, 0) << end.err;
    EXPECT_EQ(end.err.rfind("native calls in java.base:\n", 0), 0u) << end.err;
    EXPECT_NE(end.err.find("native calls in live.jar:\n      2  org.example.live.Live.id(int)\n"), std::string::npos)
        << end.err;
}

// -Dtolvarin.interval: the file written again, whole, with the JDK's blocks
// and the program's, marked not the last; a VM killed then leaves it.
TEST_P(ImageReport, TheIntervalsReportOutlivesAKilledVm) {
    const std::string dir = Scratch(), wrapped = WrappedLive(dir), path = dir + "/live.json";
    const std::vector<std::string> argv =
        Live(Image("base-agent"), wrapped, {"-Dtolvarin.report=" + path, "-Dtolvarin.interval=20ms"});
    Process server(argv);
    ASSERT_TRUE(server.WaitForOutput("ready\n"));
    ASSERT_TRUE(Calls(server, 3, 3));
    ASSERT_TRUE(PollFile(path, std::regex("\"ended\": false[^]*\"name\": \"id\", .*\"calls\": 3, "), argv)) << Contents(path);
    kill(server.pid(), SIGKILL);
    Result end = server.Finish();
    EXPECT_EQ(end.status, 128 + SIGKILL);
    const Json left = ReadJson(path);
    EXPECT_FALSE(left.ended);
    EXPECT_EQ(left.calls.at(kLiveCalls), 3);
    EXPECT_GT(left.calls.at("java.base java.io.FileOutputStream.writeBytes([BIIZ)V"), 0);
}

// The tool as a Java agent in the image: its report= takes the JDK's blocks
// and the program's, at exit and as the VM halts, though the image's copy of
// the runtime made the registry as the VM booted.
TEST_P(ImageReport, TheJavaAgentsReportFileHoldsTheJdksBlocks) {
    const std::string dir = Scratch(), path = dir + "/agent.json";
    for (const std::string stop : {"", "halt 3\n"}) {
        SCOPED_TRACE(stop.empty() ? "end of input" : "halt");
        RunToEnd({"rm", "-f", path});
        Process server({Image("tools-agent"), "-javaagent:" + kTool + "=report=" + path, "-Djava.library.path=" + kFx,
                        "--enable-native-access=ALL-UNNAMED", "-cp", kLive, kLiveMain});
        ASSERT_TRUE(server.WaitForOutput("ready\n"));
        ASSERT_TRUE(Calls(server, 3, 3));
        if (!stop.empty()) ASSERT_TRUE(server.Write(stop));
        Result end = server.Finish();
        EXPECT_EQ(end.status, stop.empty() ? 0 : 3) << end.err;
        EXPECT_EQ(end.err, "");
        const Json json = ReadJson(path);
        EXPECT_TRUE(json.ended);
        EXPECT_EQ(json.calls.at(kLiveCalls), 3);
        EXPECT_GT(json.calls.at("java.base java.io.FileOutputStream.writeBytes([BIIZ)V"), 0);
    }
}

// Each native's time in a JSON report, read by Python's json, by
// "origin class.name(descriptor)": its calls, nanoseconds, longest call and
// the sum of its buckets; none where it has no time. And the report's notes.
struct Timed {
    long calls = 0, nanos = -1, longest = -1, inBuckets = -1;
};

std::map<std::string, Timed> ReadTimes(const std::string &path, std::string *notes) {
    Result read = RunToEnd({"python3", "-c",
                            "import json, sys\n"
                            "r = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                            "print(len(r['notes']))\n"
                            "for n in r['notes']: print(n.replace('\\n', ' '))\n"
                            "for n in r['natives']:\n"
                            "    t = n.get('time', {'nanos': -1, 'longest': -1, 'buckets': [-1]})\n"
                            "    print(n['origin'], n['class'] + '.' + n['name'] + n['descriptor'], n['calls'], "
                            "t['nanos'], t['longest'], sum(t['buckets']))\n",
                            path});
    std::map<std::string, Timed> times;
    std::istringstream lines(read.out);
    int count = 0;
    if (read.status != 0 || !(lines >> count)) {
        ADD_FAILURE() << path << ": not a JSON report: " << read.err << Contents(path);
        return times;
    }
    std::string line;
    std::getline(lines, line);
    for (int i = 0; i < count && std::getline(lines, line); ++i) *notes += line + "\n";
    for (std::string origin, method; lines >> origin >> method;) {
        Timed &t = times[origin + " " + method];
        lines >> t.calls >> t.nanos >> t.longest >> t.inBuckets;
    }
    return times;
}

// An image made with --time: the program's output as on the stock JDK, the
// JDK's natives counted exactly (a run of 100 less a run of 0 the known
// calls) and timed: nanoseconds, a longest call within them, and every call
// of the known natives in a bucket. A call before the VM's first phase has
// ended is counted, not timed, which the report's note says; the clock,
// System.nanoTime, is never wrapped, so the timer's reads count nowhere.
// The image without --time has no time (its other tests: unchanged).
TEST_P(ImageReport, AnImageWithTimeTimesTheJdksNatives) {
    const std::string dir = Scratch();
    Result control = ImageCalls(Java(), {}, 100);
    ASSERT_EQ(control.status, 0) << control.err;
    std::map<std::string, std::map<std::string, Timed>> runs;
    std::string notes;
    for (int n : {0, 100}) {
        const std::string path = dir + "/timed" + std::to_string(n) + ".json";
        Result run = ImageCalls(Image("base-agent-time"), {"-Dtolvarin.report=" + path}, n);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        if (n == 100) EXPECT_EQ(run.out, AsOnTheImage(control.out));
        notes.clear();
        runs[std::to_string(n)] = ReadTimes(path, &notes);
    }
    std::map<std::string, Timed> &none = runs["0"], &hundred = runs["100"];
    for (const auto &[method, calls] : KnownCalls(GetParam(), 100)) {
        SCOPED_TRACE(method);
        const Timed &t = hundred[method];
        EXPECT_EQ(t.calls - none[method].calls, calls);
        EXPECT_GT(t.nanos, 0);
        EXPECT_GT(t.longest, 0);
        EXPECT_LE(t.longest, t.nanos);
        EXPECT_EQ(t.inBuckets, t.calls);
    }
    for (const auto &[method, t] : hundred) {
        SCOPED_TRACE(method);
        EXPECT_GE(t.inBuckets, 0);  // every native of the JDK's has time
        EXPECT_LE(t.inBuckets, t.calls);
        EXPECT_LE(t.longest, t.nanos);
        EXPECT_EQ(method.find("java.lang.System.nanoTime"), std::string::npos);
    }
    EXPECT_NE(notes.find("the JDK's natives are timed from the end of the VM's first phase of start-up"),
              std::string::npos) << notes;
    // The clock stays as it is, listed with its reason.
    const std::string image = Image("base-agent-time"), unwrapped = image.substr(0, image.size() - 8) + "lib/tolvarin-unwrapped.txt";
    EXPECT_NE(Contents(unwrapped).find("\njava.base java.lang.System.nanoTime()J: a compiler intrinsic\n"), std::string::npos)
        << Contents(unwrapped);
    // The text, with the time's columns.
    Result text = ImageCalls(Image("base-agent-time"), {"-Dtolvarin.report=" + dir + "/timed.txt"}, 1);
    EXPECT_EQ(text.err, "");
    EXPECT_NE(Contents(dir + "/timed.txt").find("in all       mean     median       99th    longest  native\n"),
              std::string::npos) << Contents(dir + "/timed.txt");
    // Without --time: counts alone.
    Result counted = ImageCalls(Image("base-agent"), {"-Dtolvarin.report=" + dir + "/counted.json"}, 1);
    ASSERT_EQ(counted.status, 0) << counted.err;
    std::string counted_notes;
    for (const auto &[method, t] : ReadTimes(dir + "/counted.json", &counted_notes)) EXPECT_EQ(t.inBuckets, -1) << method;
    EXPECT_EQ(counted_notes.find("timed"), std::string::npos) << counted_notes;
}

// A VM that halts, from main or in a shutdown hook of the program's, never
// runs the report at exit: the JDK's hook has the last one written as it
// halts, to the property's file, with the calls of a run that returns.
TEST_P(ImageReport, AHaltedVmWritesTheReportFile) {
    const std::string dir = Scratch();
    Result returned = ImageCalls(Image("base-agent"), {"-Dtolvarin.report=" + dir + "/returned.json"}, 100);
    ASSERT_EQ(returned.status, 0) << returned.err;
    const std::string writes = KnownCalls(GetParam(), 100)[0].first;
    const long expected = ReadJson(dir + "/returned.json").calls.at(writes);
    for (const std::string end : {"halt", "hook-halts"}) {
        SCOPED_TRACE(end);
        const std::string path = dir + "/" + end + ".json";
        Result halted = ImageCalls(Image("base-agent"), {"-Dtolvarin.report=" + path}, 100, end);
        EXPECT_EQ(halted.status, 3);
        EXPECT_EQ(halted.err, "");
        const Json json = ReadJson(path);
        EXPECT_TRUE(json.ended);
        EXPECT_EQ(json.calls.at(writes), expected);
    }
}

}  // namespace
