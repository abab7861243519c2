// The report, at build time and at load time, with the tool on the build
// JDK and on JDK 24 or later: each method once however many class loaders
// ran it, two versions of a class counted apart (versions/), a class first
// used at exit, the report file written safely, its form by its file's name
// (text, JSON, CSV, HTML, read back by read_report.py; the page in a browser,
// screenshot_check.py) and the time of each native, whole where a call
// throws or recurses (TimedCalls).

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../common/tool_kit.h"

namespace {

class Report : public ToolTest {};

// At build time the runtime writes a report named .csv or .html as JSON, and
// says how to render it; the tool renders it so, over itself, into the form
// its name asks for.
void ExpectRenderedByTheTool(const std::string &java, const std::string &err, const std::string &path) {
    EXPECT_EQ(err, "NativeWrapper: report=" + path + " holds the report as JSON, the form a program wrapped at build "
                   "time writes; render it with java -jar native-wrapper.jar report --output " + path + " " + path + "\n");
    Result rendered = RunToEnd({java, "-jar", kTool, "report", "--output", path, path});
    EXPECT_EQ(rendered.err, "");
    EXPECT_EQ(rendered.status, 0);
}

INSTANTIATE_TEST_SUITE_P(, Report, testing::ValuesIn(ToolJavas()), ToolJavaName);

// The report: each method once per jar, with the counts of every class
// loader; nothing for what was never called, and when nothing was, a line
// that says so.
TEST_P(Report, TheReportCountsEveryClassLoaderOnce) {
    const std::string dir = Scratch(), wrapped = dir + "/loaders.jar";
    Wrapped(kFx + "/loaders.jar", wrapped);
    const std::vector<std::string> run = {kAgent, "-Dtwice.library.a=" + kFx + "/twice-a.so",
                                          "-Dtwice.library.b=" + kFx + "/twice-b.so",
                                          "--enable-native-access=ALL-UNNAMED", "-cp", wrapped,
                                          "org.example.loaders.Loaders", wrapped};
    Result called = Java(run);
    EXPECT_EQ(called.out, std::string(kConfirmed) + "total 16\n");
    EXPECT_EQ(called.err, "native calls in loaders.jar:\n" + Row(8, "org.example.loaders.Twice.twice(int)") +
                              Totals(8, 1, 1));
    EXPECT_EQ(called.status, 0);

    Result initialized = Java(Concat(run, {"initialize"}));
    EXPECT_EQ(initialized.out, std::string(kConfirmed) + "total 0\n");
    EXPECT_EQ(initialized.err, "native calls: none, of 1 native wrapped\n");
    EXPECT_EQ(initialized.status, 0);
}

// Two versions of gen2.X, each in a folder named classes and a class loader
// of its own: each version has its own counters, the second its extra
// native, and the report keeps them apart. At build time the same.
TEST_P(Report, TwoVersionsOfAClassAreCountedApart) {
    const std::string dir = Scratch();
    auto run = [&](const std::string &first, const std::string &second) {
        return std::vector<std::string>{kLibraryA, kLibraryB, "--enable-native-access=ALL-UNNAMED", "-cp", kSafety,
                                        "org.example.safety.Versions", first, second};
    };
    const std::string one = kFx + "/versions/1/classes", two = kFx + "/versions/2/classes";
    const std::string report = "native calls in classes:\n" + Row(2, "gen2.X.fast(int)") +
                               Row(1, "gen2.X.extra() (version 2)") + Row(1, "gen2.X.fast(int) (version 2)") +
                               Totals(4, 3, 3) + "native calls: 2 versions of gen2.X in classes, counted apart\n";
    Result agent = AsItsControl(GetParam().java, "", run(one, two));
    EXPECT_EQ(agent.out, std::string(kConfirmed) + one + ": 30\n" + two + ": 17\n");
    EXPECT_EQ(agent.err, report);

    Wrapped(one, dir + "/1/classes");
    Wrapped(two, dir + "/2/classes");
    Result built = RunToEnd(Concat({GetParam().java, kAgent}, run(dir + "/1/classes", dir + "/2/classes")));
    EXPECT_EQ(built.out, std::string(kConfirmed) + dir + "/1/classes: 30\n" + dir + "/2/classes: 17\n");
    EXPECT_EQ(built.err, report);
    EXPECT_EQ(built.status, 0);
}

// The first wrapped class initialised in a shutdown hook, when no other
// hook can be added: it runs as without the tool, with no report, wrapped at
// build time and at load time.
TEST_P(Report, AWrappedClassFirstUsedAtExitRunsWithoutAReport) {
    const std::vector<std::string> run = {"-Djava.library.path=" + kBin, "--enable-native-access=ALL-UNNAMED", "-cp"};
    const std::string program = "org.example.safety.FirstAtExit";
    Result control = RunToEnd(Concat(Concat({GetParam().java}, run), {kBin + "/ids.jar:" + kSafety, program}));
    EXPECT_EQ(control.out, "main returns\nat exit: 7\n");
    EXPECT_EQ(control.err, "");
    EXPECT_EQ(control.status, 0);
    for (const auto &[classpath, tool] : {std::pair<std::string, std::string>{kBin + "/ids-wrapped.jar", ""},
                                          {kBin + "/ids.jar", "-javaagent:" + kTool}}) {
        SCOPED_TRACE(classpath + " " + tool);
        std::vector<std::string> options = {GetParam().java, kAgent};
        if (!tool.empty()) options.push_back(tool);
        Result result = RunToEnd(Concat(Concat(options, run), {classpath + ":" + kSafety, program}));
        EXPECT_EQ(result.out, std::string(kConfirmed) + control.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

// A program that points System.err at a log of its own: the report goes to
// the standard error the VM started with, the log holds the program's line
// alone; at build time and at load time.
TEST_P(Report, TheReportGoesToTheStandardErrorTheVmStartedWith) {
    const std::string dir = Scratch(), log = dir + "/app.log";
    Wrapped(kSafety, dir + "/safety.jar");
    const std::string library = "-Dtwice.library.app=" + kFx + "/twice-a.so";
    auto contents = [&] {
        std::ifstream file(log);
        return std::string{std::istreambuf_iterator<char>(file), {}};
    };
    const std::string report = "native calls in safety.jar:\n" + Row(2, "org.example.safety.Swapped.value()") +
                               Totals(2, 1, 1);
    for (const auto &[classpath, tool] : {std::pair<std::string, std::string>{dir + "/safety.jar", ""},
                                          {kSafety, "-javaagent:" + kTool}}) {
        SCOPED_TRACE(tool.empty() ? "at build time" : "at load time");
        std::vector<std::string> run = {GetParam().java, kAgent};
        if (!tool.empty()) run.push_back(tool);
        Result result = RunToEnd(Concat(run, {library, "--enable-native-access=ALL-UNNAMED", "-cp", classpath,
                                              "org.example.safety.OwnErr", log}));
        EXPECT_EQ(result.out, std::string(kConfirmed) + "84\n");
        EXPECT_EQ(result.err, report);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(contents(), "the program's own line\n");
    }
}

// At load time a report file is written even when the run wraps nothing,
// so that the last run's report is not left as if it were this one's.
TEST_P(Report, AtLoadTimeARunThatWrapsNothingLeavesNoStaleReport) {
    const std::string dir = Scratch();
    for (const auto &[name, says] : std::vector<std::pair<std::string, std::string>>{
             {"stale.txt", "native calls: no class with natives was wrapped\n"},
             {"stale.json", "\"natives\": [],\n"}}) {
        SCOPED_TRACE(name);
        const std::string path = dir + "/" + name;
        std::ofstream(path) << "native calls in an earlier run: 13\n";
        Result result = AsItsControl(GetParam().java, "=report=" + path,
                                     {"-cp", kSafety, "org.example.safety.LateExit"}, 3);
        EXPECT_EQ(result.err, "");
        std::ifstream file(path);
        const std::string report{std::istreambuf_iterator<char>(file), {}};
        EXPECT_NE(report.find(says), std::string::npos) << report;
        EXPECT_EQ(report.find("earlier"), std::string::npos) << report;
    }
}

// report=PATH: what is not a regular file is written at its end (standard
// output sent to a file keeps the program's output, standard error the VM's
// warnings), a FIFO with no reader never holds the VM up, a regular file is
// replaced whole, and a report that cannot be written is said on standard
// error with the program's own exit status.
TEST_P(Report, AtLoadTimeTheReportFileIsWrittenSafely) {
    const std::string dir = Scratch();
    const std::string one = kFx + "/versions/1/classes", output = std::string(kConfirmed) + one + ": 30\n";
    const std::string report = "native calls in classes:\n" + Row(2, "gen2.X.fast(int)") + Totals(2, 1, 1);
    // The program in a shell: `limit` before it, `redirect` after it. Without
    // native access granted, Java 24 and later warn on standard error.
    auto run = [&](const std::string &option, const std::string &limit, const std::string &redirect,
                   const std::string &access) {
        return RunToEnd({"sh", "-c", limit + "exec \"$@\" " + redirect, "sh", GetParam().java, "-XX:-UsePerfData",
                         kAgent, "-javaagent:" + kTool + "=report=" + option, access, kLibraryA, "-cp", kSafety,
                         "org.example.safety.Versions", one});
    };
    const std::string granted = "--enable-native-access=ALL-UNNAMED", warned = "-Dwarned";
    auto contents = [](const std::string &path) {
        std::ifstream file(path);
        return std::string{std::istreambuf_iterator<char>(file), {}};
    };
    Result toStdout = run("/dev/stdout", "", "> '" + dir + "/out.txt'", granted);
    EXPECT_EQ(contents(dir + "/out.txt"), output + report);
    EXPECT_EQ(toStdout.status, 0) << toStdout.err;
    Result toStderr = run("/dev/stderr", "", "2> '" + dir + "/err.txt'", warned);
    const std::string err = contents(dir + "/err.txt");
    EXPECT_EQ(err.size() >= report.size() ? err.substr(err.size() - report.size()) : err, report);
    if (GetParam().name != std::string("jdk17")) EXPECT_EQ(err.rfind("WARNING: ", 0), 0u) << err;
    EXPECT_EQ(toStderr.out, output);

    ASSERT_EQ(system(("mkfifo '" + dir + "/fifo'").c_str()), 0);
    Result fifo = run(dir + "/fifo", "", "", granted);
    EXPECT_EQ(fifo.out, output);
    EXPECT_EQ(fifo.err, "");
    EXPECT_EQ(fifo.status, 0);

    const std::string file = dir + "/report/report.txt";
    ASSERT_EQ(system(("mkdir '" + dir + "/report' && seq 1000 > '" + file + "' && chmod 640 '" + file + "'").c_str()), 0);
    Result whole = run(file, "", "", granted);
    EXPECT_EQ(whole.err, "");
    EXPECT_EQ(contents(file), report);
    Result left = RunToEnd({"sh", "-c", "cd \"$0\" && ls -A && stat -c %a report.txt", dir + "/report"});
    EXPECT_EQ(left.out, "report.txt\n640\n");

    for (const auto &[option, limit, why] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"/dev/full", "", "No space left on device"}, {file, "ulimit -f 0; ", "File too large"}}) {
        SCOPED_TRACE(option);
        Result full = run(option, limit, "", granted);
        EXPECT_EQ(full.out, output);
        EXPECT_EQ(full.err, "NativeWrapper: report=" + option + ": not written (" + why + ")\n");
        EXPECT_EQ(full.status, 0);
    }
    EXPECT_EQ(contents(file), report);
    Result still = RunToEnd({"ls", "-A", dir + "/report"});
    EXPECT_EQ(still.out, "report.txt\n");
}

// The report's form follows its file's name (.json, .csv, .html, else
// text), at load time (report=PATH) and at build time (-Dtolvarin.report=PATH,
// read at exit): each read back by Python's own readers, an origin with
// quotes, a comma, <, & and a non-ASCII letter as it is in every form.
TEST_P(Report, TheReportsFormFollowsItsFileName) {
    const std::string dir = Scratch(), name = "we \"q\",<&>\303\274";
    ASSERT_EQ(system(("mkdir -p '" + dir + "/wrapped' && cp -r '" + kFx + "/versions/1/classes' '" + dir + "/" + name +
                      "'")
                         .c_str()),
              0);
    Wrapped(dir + "/" + name, dir + "/wrapped/" + name);
    const std::string row = name + "|gen2.X|fast|(I)I|1|2\n";
    for (const bool built : {false, true}) {
        for (const auto &[form, read] : std::vector<std::pair<std::string, std::string>>{
                 {"json", row}, {"csv", row}, {"html", row}, {"txt", ""}}) {
            SCOPED_TRACE(std::string(built ? "at build time, " : "at load time, ") + form);
            // The agent's options are comma-separated: no comma in the report's own name.
            const std::string path = dir + "/report <&>\303\274." + form;
            const std::string folder = built ? dir + "/wrapped/" + name : dir + "/" + name;
            std::vector<std::string> run = {GetParam().java, kAgent};
            run.push_back(built ? "-Dtolvarin.report=" + path : "-javaagent:" + kTool + "=report=" + path);
            Result result = RunToEnd(Concat(run, {kLibraryA, "--enable-native-access=ALL-UNNAMED", "-cp", kSafety,
                                                  "org.example.safety.Versions", folder}));
            EXPECT_EQ(result.out, std::string(kConfirmed) + folder + ": 30\n");
            if (built && (form == "csv" || form == "html")) {
                ExpectRenderedByTheTool(GetParam().java, result.err, path);
            } else {
                EXPECT_EQ(result.err, "");
            }
            EXPECT_EQ(result.status, 0);
            if (form == "txt") {
                std::ifstream file(path);
                EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}),
                          "native calls in " + name + ":\n" + Row(2, "gen2.X.fast(int)") + Totals(2, 1, 1));
                continue;
            }
            Result back = RunToEnd({"/usr/bin/python3", TOLVARIN_READ_REPORT, form, path, TOLVARIN_REPORT_SCHEMA});
            EXPECT_EQ(back.out, read);
            EXPECT_EQ(back.status, 0) << back.err;
        }
    }

    // Two versions, and a note: in JSON and HTML as in the text; a table has
    // no place for it, so it goes to standard error.
    const std::string note = "2 versions of gen2.X in classes, counted apart\n";
    for (const std::string form : {"json", "html", "csv"}) {
        SCOPED_TRACE(form);
        const std::string path = dir + "/versions." + form;
        Result result = RunToEnd({GetParam().java, kAgent, "-javaagent:" + kTool + "=report=" + path, kLibraryA,
                                  kLibraryB, "--enable-native-access=ALL-UNNAMED", "-cp", kSafety,
                                  "org.example.safety.Versions", kFx + "/versions/1/classes", kFx + "/versions/2/classes"});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, form == "csv" ? "native calls: " + note : "");
        Result back = RunToEnd({"/usr/bin/python3", TOLVARIN_READ_REPORT, form, path, TOLVARIN_REPORT_SCHEMA});
        EXPECT_EQ(back.out, "classes|gen2.X|fast|(I)I|1|2\nclasses|gen2.X|extra|()I|2|1\nclasses|gen2.X|fast|(I)I|2|1\n" +
                                (form == "csv" ? "" : "note: " + note));
        EXPECT_EQ(back.status, 0) << back.err;
    }
}

// time: the wall time spent in each native, at build time (--time) and at
// load time (time), in every form: the calls exact, the sleeping native's
// time at least the 50 ms it sleeps.
TEST_P(Report, WithTimeTheReportGivesEachNativesTime) {
    const std::string dir = Scratch();
    Wrapped(kBin + "/sleeper.jar", dir + "/sleeper.jar", {"--time"});
    for (const bool built : {false, true}) {
        for (const std::string form : {"", "json", "csv", "html"}) {
            SCOPED_TRACE(std::string(built ? "at build time, " : "at load time, ") + (form.empty() ? "text" : form));
            const std::string path = dir + "/report." + form;
            std::vector<std::string> run = {GetParam().java, kAgent};
            if (built && !form.empty()) run.push_back("-Dtolvarin.report=" + path);
            if (!built) run.push_back("-javaagent:" + kTool + "=time" + (form.empty() ? "" : ",report=" + path));
            Result result = RunToEnd(Concat(run, {"-Djava.library.path=" + kBin, "--enable-native-access=ALL-UNNAMED",
                                                  "-cp", built ? dir + "/sleeper.jar" : kBin + "/sleeper.jar",
                                                  "Sleeper"}));
            EXPECT_EQ(result.out, std::string(kConfirmed) + "slept; quick sum 55\n");
            EXPECT_EQ(result.status, 0) << result.err;
            std::string read = result.err;
            if (form.empty()) std::ofstream(dir + "/report.txt") << result.err;
            // Calls, then the time in all, a call, the median, the 99th percentile and the longest, each
            // in its unit (ns, us or \u00b5s, ms, s); the nap's time in all in ms (or s, on a slow machine).
            const std::string time = " +[0-9]+([.][0-9]+)? (ns|us|\xc2\xb5s|ms|s)";
            std::regex lines("native calls in sleeper[.]jar:\n"
                             "  calls +in all +mean +median +99th +longest  native\n"
                             " +10(" + time + "){5}  Sleeper[.]quick[(]int[)]\n"
                             " +1 +([0-9]+)([.][0-9]+)? (ms|s)(" + time + "){4}  Sleeper[.]nap[(]int[)]\n"
                             "native calls: 11 calls, to 2 natives of 2 wrapped," + time + " in them\n");
            if (!form.empty()) {
                if (built && form != "json") {
                    ExpectRenderedByTheTool(GetParam().java, result.err, path);
                } else {
                    EXPECT_EQ(result.err, "");
                }
                read = RunToEnd({"/usr/bin/python3", TOLVARIN_READ_REPORT, form, path, TOLVARIN_REPORT_SCHEMA}).out;
                // JSON and CSV in ns, the page in the unit that fits (the nap's in ms).
                const std::string total = form == "html" ? "([0-9]+)(?:[.][0-9]+)? ms" : "([0-9]+)[0-9]{6}";
                const std::string any = form == "html" ? "[0-9]+(?:[.][0-9]+)? (?:ns|\302\265s|ms|s)" : "[0-9]+";
                lines = std::regex("sleeper[.]jar[|]Sleeper[|]nap[|][(]I[)]V[|]1[|]1[|]" + total + "[|]" + any + "\n" +
                                   "sleeper[.]jar[|]Sleeper[|]quick[|][(]I[)]I[|]1[|]10[|]" + any + "[|]" + any + "\n");
            }
            std::smatch found;
            ASSERT_TRUE(std::regex_match(read, found, lines)) << read;
            if (form.empty()) {
                // The nap's time in all: found[4] of the unit found[6].
                EXPECT_TRUE(found[6] == "s" || std::stol(found[4]) >= 50) << read;
            } else {
                EXPECT_GE(std::stol(found[1]), 50) << read;
            }
        }
    }

    // The page in a real browser (headless Chromium): its screenshot shows
    // the table's head and the bars; the control, the text report, neither.
    for (const auto &[page, shows] : std::vector<std::pair<std::string, int>>{{"report.html", 0}, {"report.txt", 1}}) {
        SCOPED_TRACE(page);
        const std::string shot = dir + "/" + page + ".png";
        Result browser = RunToEnd({"chromium", "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                                   "--user-data-dir=" + dir + "/chromium", "--window-size=900,700",
                                   "--screenshot=" + shot, "file://" + dir + "/" + page});
        ASSERT_EQ(browser.status, 0) << browser.err;
        Result checked = RunToEnd({"/usr/bin/python3", TOLVARIN_SCREENSHOT_CHECK, shot, "500", "2000"});
        EXPECT_EQ(checked.status, shows) << checked.out << checked.err;
    }
}

// time, where a call does not simply return (TimedCalls): a call that
// throws took its time too, and a call's time includes the calls made
// within it, the native's own among them (5 deep, through Java). At build
// time (--time) and at load time (time), the calls exact, and each native's
// time at least what the natives measured of their own calls, entry to
// return, which the program prints: as much as its control run's, never
// less (a report that left out the calls that threw gave 0 ns).
TEST_P(Report, WithTimeACallThatThrowsOrRecursesCountsItsTimeWhole) {
    const std::string dir = Scratch(), classes = kFx + "/timed-calls";
    const std::vector<std::string> run = {"-Djava.library.path=" + kFx, "--enable-native-access=ALL-UNNAMED", "-cp"};
    const std::regex printed("thrown: 10 calls threw, ([0-9]+) ns measured\ndown: 5 deep, ([0-9]+) ns measured\n");
    Result control = RunToEnd(Concat({GetParam().java}, Concat(run, {classes, "TimedCalls"})));
    EXPECT_TRUE(std::regex_match(control.out, printed)) << control.out;
    EXPECT_EQ(control.err, "");
    EXPECT_EQ(control.status, 0);
    Wrapped(classes, dir + "/timed-calls", {"--time"});
    for (const bool built : {false, true}) {
        SCOPED_TRACE(built ? "at build time" : "at load time");
        const std::string path = dir + (built ? "/built.json" : "/loaded.json");
        Result result = RunToEnd(Concat({GetParam().java, kAgent,
                                         built ? "-Dtolvarin.report=" + path : "-javaagent:" + kTool + "=time,report=" + path},
                                        Concat(run, {built ? dir + "/timed-calls" : classes, "TimedCalls"})));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        ASSERT_EQ(result.out.rfind(kConfirmed, 0), 0u) << result.out;
        const std::string out = result.out.substr(sizeof kConfirmed - 1);
        std::smatch measured, thrown, down;
        ASSERT_TRUE(std::regex_match(out, measured, printed)) << out;
        Result back = RunToEnd({"/usr/bin/python3", TOLVARIN_READ_REPORT, "json", path, TOLVARIN_REPORT_SCHEMA});
        EXPECT_EQ(back.status, 0) << back.err;
        ASSERT_TRUE(std::regex_search(back.out, thrown, std::regex("[|]TimedCalls[|]thrown[|][(]I[)]V[|]1[|]10[|]([0-9]+)[|]")))
            << back.out;
        ASSERT_TRUE(std::regex_search(back.out, down, std::regex("[|]TimedCalls[|]down[|][(]II[)]V[|]1[|]5[|]([0-9]+)[|]")))
            << back.out;
        EXPECT_GE(std::stoll(thrown[1]), std::stoll(measured[1])) << back.out << out;
        EXPECT_GE(std::stoll(down[1]), std::stoll(measured[2])) << back.out << out;
    }
}

}  // namespace
