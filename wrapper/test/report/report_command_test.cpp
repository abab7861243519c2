// The command report, with the tool on the build JDK and on JDK 24 or
// later: three runs of wrapped programs (Sleeper with time, then the two
// versions of gen2.X, versions/) each write their report as JSON, and
// `report` merges them into every form, each read back by read_report.py
// (the JSON against docs/report.schema.json) with exact counts; the page in
// headless Chromium at 1280 and 800 px wide never scrolls sideways
// (page_width_check.py), long and odd names included; a report it cannot
// read is refused in one line, with nothing written.

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "../common/tool_kit.h"

namespace {

class ReportCommand : public ToolTest {
protected:
    Result Report(const std::vector<std::string> &args) { return Wrap(Concat({"report"}, args)); }
    // A report file read back by Python's own readers: what read_report.py prints.
    static std::string ReadBack(const std::string &form, const std::string &path) {
        Result back = RunToEnd({"/usr/bin/python3", TOLVARIN_READ_REPORT, form, path, TOLVARIN_REPORT_SCHEMA});
        EXPECT_EQ(back.status, 0) << back.err;
        return back.out;
    }
    // The page in headless Chromium with a window `width` px wide: it must not scroll sideways.
    static void ExpectFits(const std::string &page, int width, const std::string &scratch) {
        SCOPED_TRACE(page + " at " + std::to_string(width) + " px");
        Result checked = RunToEnd({"/usr/bin/python3", TOLVARIN_PAGE_WIDTH_CHECK, page, std::to_string(width), scratch});
        EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    }
};

INSTANTIATE_TEST_SUITE_P(, ReportCommand, testing::ValuesIn(ToolJavas()), ToolJavaName);

// A run as a report of format 2 holds it, made by hand, that wrapped `wrapped` natives.
std::string RunJson(int wrapped) {
    return "{\"pid\": 1, \"host\": \"h\", \"main\": \"M\", \"start\": \"2027-01-03T20:00:00.000Z\", \"end\": "
           "\"2027-01-03T20:00:01.000Z\", \"ended\": true, \"vm\": {\"release\": \"17\", \"vendor\": \"v\", "
           "\"processor\": \"amd64\"}, \"wrapped\": " + std::to_string(wrapped) + "}";
}

std::string Contents(const std::string &path) {
    std::ifstream file(path);
    return std::string{std::istreambuf_iterator<char>(file), {}};
}

// What the three runs' merged report holds, as read_report.py prints it:
// gen2.X's fingerprint of version 2 came first (run 2), so it is version 1
// of the merged report, the one of version 1 (run 3) its version 2.
// `nanos` is how the form gives a time; the nap's in all is captured.
std::regex Merged(const std::string &nanos, bool runs, bool notes) {
    const std::string many = runs ? "run[|][0-9]+[|]Sleeper[|]true\n"
                                    "run[|][0-9]+[|]org[.]example[.]safety[.]Versions[|]true\n"
                                    "run[|][0-9]+[|]org[.]example[.]safety[.]Versions[|]true\n"
                                  : "";
    return std::regex(many +
                      "classes[|]gen2[.]X[|]extra[|][(][)]I[|]1[|]2[|]runs:0,1,1\n"
                      "classes[|]gen2[.]X[|]fast[|][(]I[)]I[|]1[|]2[|]runs:0,1,1\n"
                      "classes[|]gen2[.]X[|]fast[|][(]I[)]I[|]2[|]2[|]runs:0,0,2\n"
                      "sleeper[.]jar[|]Sleeper[|]nap[|][(]I[)]V[|]1[|]1[|]runs:1,0,0[|](" + nanos + ")[|]" + nanos + "\n"
                      "sleeper[.]jar[|]Sleeper[|]quick[|][(]I[)]I[|]1[|]10[|]runs:10,0,0[|]" + nanos + "[|]" + nanos + "\n" +
                      (notes ? "note: 2 versions of gen2[.]X in classes, counted apart\n" : ""));
}

// Three runs, each its report as JSON (-Dtolvarin.report=run-N.json): the
// report of all three in every form, by the output's name.
TEST_P(ReportCommand, ThreeRunsMergeIntoEveryForm) {
    const std::string dir = Scratch();
    Wrapped(kBin + "/sleeper.jar", dir + "/sleeper.jar", {"--time"});
    Wrapped(kFx + "/versions/1/classes", dir + "/1/classes");
    Wrapped(kFx + "/versions/2/classes", dir + "/2/classes");
    const std::vector<std::pair<std::vector<std::string>, std::string>> programs = {
        {{"-Djava.library.path=" + kBin, "-cp", dir + "/sleeper.jar", "Sleeper"}, "slept; quick sum 55\n"},
        {{"-cp", kSafety, "org.example.safety.Versions", dir + "/2/classes"}, dir + "/2/classes: 17\n"},
        {{"-cp", kSafety, "org.example.safety.Versions", dir + "/1/classes", dir + "/2/classes"},
         dir + "/1/classes: 30\n" + dir + "/2/classes: 17\n"}};
    std::vector<std::string> reports;
    for (const auto &[program, output] : programs) {
        reports.push_back(dir + "/run-" + std::to_string(reports.size() + 1) + ".json");
        Result run = RunToEnd(Concat({GetParam().java, kAgent, "-Dtolvarin.report=" + reports.back(), kLibraryA,
                                      kLibraryB, "--enable-native-access=ALL-UNNAMED"},
                                     program));
        EXPECT_EQ(run.out, std::string(kConfirmed) + output);
        EXPECT_EQ(run.err, "");
        ASSERT_EQ(run.status, 0);
    }
    for (const std::string form : {"json", "csv", "html", "txt"}) {
        SCOPED_TRACE(form);
        const std::string merged = dir + "/merged." + form;
        Result report = Report(Concat({"--output", merged}, reports));
        EXPECT_EQ(report.out, "NativeWrapper: wrote the report of 3 runs to " + merged + "\n");
        EXPECT_EQ(report.err, "");
        EXPECT_EQ(report.status, 0);
        if (form == "txt") continue;
        // JSON and CSV in ns; the page as it shows a time, in the unit that fits.
        const std::string nanos = form == "html" ? "[0-9]+(?:[.][0-9]+)? (?:ns|\302\265s|ms|s)" : "[0-9]+";
        const std::string read = ReadBack(form, merged);
        std::smatch found;
        ASSERT_TRUE(std::regex_match(read, found, Merged(nanos, form != "csv", form != "csv"))) << read;
        const std::string nap = found[1];
        if (form == "html") {
            EXPECT_GE(std::stod(nap), 50.0) << nap;
            EXPECT_EQ(nap.substr(nap.size() - 3), " ms");
        } else {
            EXPECT_GE(std::stol(nap), 50000000L) << nap;
        }
    }

    // Without --output, the text on standard output: the runs, the blocks with the calls of all, the totals.
    Result text = Report(reports);
    EXPECT_EQ(text.out, Contents(dir + "/merged.txt"));
    EXPECT_EQ(text.err, "");
    const std::string time = "( +[0-9]+(?:[.][0-9]+)? (?:ns|us|\302\265s|ms|s)){5}";
    const std::string head = "  calls     in all       mean     median       99th    longest  native\n";
    EXPECT_TRUE(std::regex_match(text.out, std::regex(
        "run 1: pid [0-9]+ on [^\n]+, Sleeper, [0-9T:.-]+Z to [0-9T:.-]+Z, ended\n"
        "run 2: pid [0-9]+ on [^\n]+, org[.]example[.]safety[.]Versions, [0-9T:.-]+Z to [0-9T:.-]+Z, ended\n"
        "run 3: pid [0-9]+ on [^\n]+, org[.]example[.]safety[.]Versions, [0-9T:.-]+Z to [0-9T:.-]+Z, ended\n"
        "native calls in classes:\n" + head +
        "      2(          -){5}  gen2[.]X[.]extra[(][)]\n"
        "      2(          -){5}  gen2[.]X[.]fast[(]int[)]\n"
        "      2(          -){5}  gen2[.]X[.]fast[(]int[)] [(]version 2[)]\n"
        "native calls in sleeper[.]jar:\n" + head +
        "     10" + time + "  Sleeper[.]quick[(]int[)]\n"
        "      1" + time + "  Sleeper[.]nap[(]int[)]\n"
        "native calls: 17 calls in 3 runs, to 5 natives of 2, 2 and 3 wrapped, [0-9.]+ ms in them\n"
        "native calls: 2 versions of gen2[.]X in classes, counted apart\n")))
        << text.out;

    // The page in a browser: it fits 1280 px and 800 px, and shows its tables' heads and its bars.
    ExpectFits(dir + "/merged.html", 1280, dir + "/width");
    ExpectFits(dir + "/merged.html", 800, dir + "/width");
    const std::string shot = dir + "/merged.png";
    Result browser = RunToEnd({"chromium", "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                               "--user-data-dir=" + dir + "/chromium", "--window-size=1280,1000",
                               "--screenshot=" + shot, "file://" + dir + "/merged.html"});
    ASSERT_EQ(browser.status, 0) << browser.err;
    Result checked = RunToEnd({"/usr/bin/python3", TOLVARIN_SCREENSHOT_CHECK, shot, "1000", "3000"});
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
}

// Names as long as JNA's registerMethod, one with no place to break, and odd
// ones (quotes, a comma, <, &, a non-ASCII letter, a right-to-left
// override): the page keeps each in its row and fits its window; the table
// keeps them exactly.
TEST_P(ReportCommand, LongAndOddNamesStayInTheirRowsAndThePageInItsWindow) {
    const std::string dir = Scratch();
    const std::string jna = "com.sun.jna.Native.registerMethod(Class, String, String, int[], long[], long[], int, long, "
                            "long, java.lang.reflect.Method, long, int, boolean, com.sun.jna.ToNativeConverter[], "
                            "com.sun.jna.FromNativeConverter, String)";
    std::string unbroken = "org.example.";
    for (int i = 0; i < 12; ++i) unbroken += "VeryLongNameWithoutAnyBreak";
    auto native = [](const std::string &origin, const std::string &owner, const std::string &name,
                     const std::string &signature, int calls) {
        return "{\"origin\": \"" + origin + "\", \"class\": \"" + owner + "\", \"name\": \"" + name +
               "\", \"descriptor\": \"()V\", \"signature\": \"" + signature +
               "\", \"fingerprint\": \"0123456789abcdef\", \"version\": 1, \"calls\": " + std::to_string(calls) +
               ", \"runs\": [" + std::to_string(calls) + "]}";
    };
    std::ofstream(dir + "/odd.json")
        << "{\"format\": 2, \"runs\": [" << RunJson(3) << "], \"natives\": ["
        << native("jna.jar", "com.sun.jna.Native", "registerMethod", jna, 5) << ", "
        << native("we \\\"q\\\",<&>\303\274.jar", "a.\\u202eB", "m", "a.\\u202eB.m()", 2) << ", "
        << native("x.jar", unbroken, "m", unbroken + ".m()", 1) << "], \"notes\": []}\n";
    for (const auto &[form, read] : std::vector<std::pair<std::string, std::string>>{
             {"html", "jna.jar|com.sun.jna.Native|registerMethod|()V|1|5\n"
                      "we \"q\",<&>\303\274.jar|a.\\u202eB|m|()V|1|2\nx.jar|" + unbroken + "|m|()V|1|1\n"},
             {"csv", "jna.jar|com.sun.jna.Native|registerMethod|()V|1|5\n"
                     "we \"q\",<&>\303\274.jar|a.\342\200\256B|m|()V|1|2\nx.jar|" + unbroken + "|m|()V|1|1\n"}}) {
        SCOPED_TRACE(form);
        Result report = Report({"--output", dir + "/odd." + form, dir + "/odd.json"});
        EXPECT_EQ(report.status, 0) << report.err;
        EXPECT_EQ(ReadBack(form, dir + "/odd." + form), read);
    }
    EXPECT_EQ(Contents(dir + "/odd.html").find("\342\200\256"), std::string::npos) << "no raw U+202E on the page";
    ExpectFits(dir + "/odd.html", 1280, dir + "/width");
    ExpectFits(dir + "/odd.html", 800, dir + "/width");
}

// A report it cannot read (not JSON, an older tool's format 1, a field
// missing, a folder, no file) and an output it cannot write are refused in
// one line naming the file and why, exit 1, with nothing written: an
// existing output stays as it was, and nothing is left beside it.
TEST_P(ReportCommand, WhatItCannotReadOrWriteIsRefusedInOneLineWithNothingWritten) {
    const std::string dir = Scratch();
    const std::string run = RunJson(1);
    const std::string native = "{\"origin\": \"a.jar\", \"class\": \"A\", \"name\": \"m\", \"descriptor\": \"()V\", "
                               "\"signature\": \"A.m()\", \"fingerprint\": \"0123456789abcdef\", \"version\": 1, ";
    std::ofstream(dir + "/good.json") << "{\"format\": 2, \"runs\": [" << run << "], \"natives\": [" << native
                                      << "\"calls\": 3, \"runs\": [3]}], \"notes\": []}\n";
    std::ofstream(dir + "/text.json") << "native calls in a.jar:\n  A.m()V: 3\n";
    std::ofstream(dir + "/old.json") << "{\"format\": 1, \"vm\": {}, \"start\": \"\", \"end\": \"\", \"blocks\": [], "
                                        "\"notes\": []}\n";
    std::ofstream(dir + "/missing-calls.json") << "{\"format\": 2, \"runs\": [" << run << "], \"natives\": ["
                                               << native << "\"runs\": [3]}], \"notes\": []}\n";
    ASSERT_EQ(system(("mkdir '" + dir + "/folder.json' '" + dir + "/out'").c_str()), 0);
    std::ofstream(dir + "/out/merged.html") << "old\n";
    const std::string merged = dir + "/out/merged.html";
    // After good.json, another report (or none), and the output.
    for (const auto &[other, output, why] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"text.json", merged, "text.json: not JSON (line 1, column 1: 'n' where a value should be)"},
             {"old.json", merged, "old.json: format 1, not 2 (made by an older tool: wrap and run the program again with "
                                  "this one)"},
             {"missing-calls.json", merged, "missing-calls.json: natives[0]: no \"calls\""},
             {"folder.json", merged, "folder.json: is a folder, not a report"},
             {"nowhere.json", merged, "nowhere.json: No such file or directory"},
             {"", dir + "/out", "out: is a folder"},
             {"", dir + "/none/merged.csv", "none/merged.csv: No such file or directory"}}) {
        SCOPED_TRACE(other + " " + output);
        std::vector<std::string> args = {"--output", output, dir + "/good.json"};
        if (!other.empty()) args.push_back(dir + "/" + other);
        Result refused = Report(args);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err, "NativeWrapper: " + dir + "/" + why + "\n");
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(Contents(merged), "old\n");
        Result left = RunToEnd({"ls", "-A", dir + "/out"});
        EXPECT_EQ(left.out, "merged.html\n");
    }
    Result written = Report({"--output", merged, dir + "/good.json"});
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(ReadBack("html", merged), "a.jar|A|m|()V|1|3\n");
}

}  // namespace
