// Live counts, for a program that never exits, wrapped at build time and at
// load time, with the tool on the build JDK and on JDK 24 or later: the MBean
// read from outside the program over the JDK's local connector (its totals
// and table, reset, dump), the report written at an interval and each way
// the program may stop, and the periodic Flight Recorder event. Every count
// is exact against the calls the server fixture was told to make; the tests
// wait on its answers and on the files' contents, never on time.

#include <signal.h>
#include <time.h>

#include <chrono>

#include <regex>
#include <string>
#include <vector>

#include "../common/live.h"

namespace {

class LiveReport : public ToolTest {
protected:
    // The server (or another main class of its jar and its clients'),
    // wrapped at build time (into `dir`, with `wrap`, asked at run time with
    // `properties`) or at load time (the tool given `agent`).
    std::vector<std::string> Server(bool built, const std::string &dir, const std::vector<std::string> &wrap,
                                     const std::vector<std::string> &properties, const std::string &agent,
                                     const std::vector<std::string> &vm = {},
                                     const std::vector<std::string> &main = {kLiveMain}) {
        std::vector<std::string> run = Concat({GetParam().java, kAgent}, vm);
        if (built) {
            std::string wrapped = dir + "/wrapped";
            for (const std::string &option : wrap) wrapped += option;
            Wrapped(kLive, wrapped += ".jar", wrap);
            run = Concat(Concat(run, properties), {"-cp", wrapped + ":" + kLiveClients});
        } else {
            run = Concat(run, {"-javaagent:" + kTool + "=" + agent, "-cp", kLive + ":" + kLiveClients});
        }
        return Concat(Concat(run, {"-Djava.library.path=" + kFx, "--enable-native-access=ALL-UNNAMED"}), main);
    }
};

INSTANTIATE_TEST_SUITE_P(, LiveReport, testing::ValuesIn(ToolJavas()), ToolJavaName);

// The MBean, from outside: the calls so far in its totals and its table
// (of open types, as JConsole and JMX exporters read them), every counter
// back to zero after reset() (the report at exit's too), and dump(path) a
// report now in the form its name asks for, marked not the last one.
TEST_P(LiveReport, TheMBeanShowsTheCountsSoFarAndResetsAndDumpsThem) {
    for (const bool built : {false, true}) {
        for (const bool timed : {false, true}) {
            SCOPED_TRACE(std::string(built ? "at build time" : "at load time") + (timed ? ", with time" : ""));
            const std::string dir = Scratch(), exit = dir + "/exit.json";
            const std::vector<std::string> wrap = timed ? std::vector<std::string>{"--time"} : std::vector<std::string>{};
            Process server(Server(built, dir, wrap, {"-Dtolvarin.jmx=true", "-Dtolvarin.report=" + exit},
                                  std::string(timed ? "time," : "") + "jmx,report=" + exit));
            ASSERT_TRUE(server.WaitForOutput("ready\n"));
            ASSERT_TRUE(Calls(server, 3, 3));
            const std::string time = timed ? "timed" : "0", flag = timed ? "true" : "false";
            Result read = Jmx(GetParam().java, server, {"read", "reset", "read"});
            EXPECT_EQ(read.out, "open Calls=3 Nanos=" + time + " NativesWrapped=1 NativesCalled=1 Timed=" + flag + "\n" +
                                    "live.jar|" + kLiveRow + "3|" + time + "\n" +
                                    "open Calls=0 Nanos=0 NativesWrapped=1 NativesCalled=0 Timed=" + flag + "\n");
            EXPECT_EQ(read.status, 0) << read.err;

            ASSERT_TRUE(Calls(server, 2, 5));
            Result dumped = Jmx(GetParam().java, server, {"dump=" + dir + "/dump.json", "dump=" + dir + "/dump.txt"});
            EXPECT_EQ(dumped.status, 0) << dumped.err;
            EXPECT_EQ(LiveJson(dir + "/dump.json"), "ended=false calls=2");
            EXPECT_TRUE(std::regex_match(Contents(dir + "/dump.txt"),
                                         std::regex("native calls so far, at [-0-9T:.]+Z [(]not the last report[)]\n"
                                                    "native calls in live[.]jar:\n([^\n]*\n)? +2  [^\n]*org[.]example[.]live[.]Live[.]id[(]int[)]\n"
                                                    "native calls: 2 calls, .*\n")))
                << Contents(dir + "/dump.txt");

            Result end = server.Finish();
            EXPECT_EQ(end.status, 0) << end.err;
            EXPECT_EQ(end.err, "");
            EXPECT_EQ(LiveJson(exit), "ended=true calls=2");
        }
    }
}

// Each way a program stops, with the report rewritten whole every 10 ms:
// where the VM runs its shutdown hooks (main returns, System.exit, SIGTERM)
// the file left is the report at exit, with the calls made, and no
// interval's write after it; where it does not (SIGKILL, Runtime.halt) it is
// the last interval's, marked not the last, once it shows the calls made.
TEST_P(LiveReport, EachWayOfStoppingLeavesTheCallsMade) {
    struct Way {
        const char *name, *form;
        bool final;
        int status;
    };
    const Way ways[] = {{"return", "json", true, 0},    {"exit", "json", true, 3},     {"SIGTERM", "json", true, 143},
                        {"SIGKILL", "json", false, 137}, {"halt", "json", false, 4},    {"return", "txt", true, 0},
                        {"SIGKILL", "txt", false, 137}};
    for (const bool built : {false, true}) {
        for (const Way &way : ways) {
            SCOPED_TRACE(std::string(built ? "at build time, " : "at load time, ") + way.name + ", " + way.form);
            const std::string dir = Scratch(), report = dir + "/report." + way.form;
            const std::vector<std::string> argv = Server(built, dir, {}, {"-Dtolvarin.interval=10ms", "-Dtolvarin.report=" + report},
                                                         "interval=10ms,report=" + report);
            Process server(argv);
            ASSERT_TRUE(server.WaitForOutput("ready\n"));
            ASSERT_TRUE(Calls(server, 4, 4));
            const bool json = std::string(way.form) == "json";
            if (!way.final) {
                ASSERT_TRUE(PollFile(report, std::regex(json ? "\"calls\": 4, " : "\n +4  org[.]example"), argv))
                    << Contents(report);
            }
            const std::string name = way.name;
            if (name == "exit" || name == "halt") {
                ASSERT_TRUE(server.Write(name + " " + std::to_string(way.status) + "\n"));
            } else if (name != "return") {
                ASSERT_EQ(kill(server.pid(), name == "SIGTERM" ? SIGTERM : SIGKILL), 0);
                server.WaitForEnd();  // its input open: the end of it would make main return meanwhile
            }
            Result end = server.Finish();
            EXPECT_EQ(end.status, way.status) << end.err;
            EXPECT_EQ(end.err, "");
            if (json) {
                EXPECT_EQ(LiveJson(report), std::string("ended=") + (way.final ? "true" : "false") + " calls=4");
                Result valid = RunToEnd({"/usr/bin/python3", "-c",
                                         "import json, sys, jsonschema\n"
                                         "jsonschema.validate(json.load(open(sys.argv[1])), json.load(open(sys.argv[2])))",
                                         report, TOLVARIN_REPORT_SCHEMA});
                EXPECT_EQ(valid.status, 0) << valid.err;
            } else {
                const std::string text = Contents(report);
                EXPECT_EQ(text.rfind("native calls so far, at ", 0) == 0, !way.final) << text;
                EXPECT_TRUE(std::regex_search(text, std::regex("native calls in live[.]jar:\n +4  org[.]example[.]live[.]"
                                                               "Live[.]id[(]int[)]\nnative calls: 4 calls,")))
                    << text;
            }
        }
    }
}

// The periodic event tolvarin.NativeCallStatistics: in a recording started
// with the VM (its period set by a .jfc to the end of each chunk), the last
// event of the native counts every call, with its time where it was wrapped
// with time; in a RecordingStream of the program's own, started after the
// wrapped class, at a period of 10 ms, the counts grow as the calls are made.
TEST_P(LiveReport, ThePeriodicEventCountsTheCallsSoFar) {
    for (const bool built : {false, true}) {
        SCOPED_TRACE(built ? "at build time" : "at load time");
        const std::string dir = Scratch(), recording = dir + "/calls.jfr";
        const std::string start = "-XX:StartFlightRecording:filename=" + recording + ",settings=" + kFx + "/statistics.jfc";
        Process server(Server(built, dir, {"--jfr", "--time"}, {}, "jfr,time", {start}));
        ASSERT_TRUE(server.WaitForOutput("ready\n"));
        ASSERT_TRUE(Calls(server, 4, 4));
        ASSERT_TRUE(Calls(server, 3, 7));
        Result end = server.Finish();
        EXPECT_EQ(end.status, 0) << end.err;
        Result events = RunToEnd({GetParam().java, "-cp", kLiveClients + ":" + kLive, "LiveEvents", "read", recording});
        EXPECT_EQ(events.out, "live.jar|org.example.live.Live|id|(I)I|1|7|timed\n");
        EXPECT_EQ(events.status, 0) << events.err;

        Result streamed = RunToEnd(Server(built, dir, {"--jfr"}, {}, "jfr", {}, {"LiveEvents", "stream", "3", "2"}));
        EXPECT_EQ(streamed.out, std::string(kConfirmed) + "seen 3\nseen 5\n");
        EXPECT_EQ(streamed.status, 0) << streamed.err;
    }
}

// When the run started and ended, as the report says, lies within the time
// the process was alive as this test saw it: the VM's own start, to the
// millisecond, not a reading of the process's start that the system rounds.
TEST_P(LiveReport, TheRunStartsAndEndsWhileTheProcessRuns) {
    const auto now = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const auto millis = [](const std::string &json, const std::string &key) {
        std::smatch at;
        if (!std::regex_search(json, at, std::regex("\"" + key + "\": \"([-0-9T:]+)[.]([0-9]{3})Z\""))) return -1LL;
        struct tm time = {};
        if (!strptime(at[1].str().c_str(), "%Y-%m-%dT%H:%M:%S", &time)) return -1LL;
        return static_cast<long long>(timegm(&time)) * 1000 + std::stoll(at[2].str());
    };
    for (const bool built : {false, true}) {
        SCOPED_TRACE(built ? "at build time" : "at load time");
        const std::string dir = Scratch(), report = dir + "/report.json";
        const long long launched = now();
        Process server(Server(built, dir, {}, {"-Dtolvarin.report=" + report}, "report=" + report));
        ASSERT_TRUE(server.WaitForOutput("ready\n"));
        ASSERT_TRUE(Calls(server, 1, 1));
        Result end = server.Finish();
        const long long finished = now();
        EXPECT_EQ(end.status, 0) << end.err;
        const std::string json = Contents(report);
        const long long start = millis(json, "start"), stop = millis(json, "end");
        EXPECT_LE(launched, start) << json;
        EXPECT_LE(start, stop) << json;
        EXPECT_LE(stop, finished) << json;
    }
}

}  // namespace
