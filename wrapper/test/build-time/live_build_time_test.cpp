// The MBean of classes wrapped at build time, wherever their copy of the
// hook lives, with the tool on the build JDK and on JDK 24 or later: in a
// named module that reads nothing but java.base, on Java 8 (no modules), and
// in a run-time image without java.management, where there is none and the
// program runs on. The MBean is read from outside the program over the JDK's
// local connector; the counts are exact against the calls the server
// fixture was told to make. And the interval's property that is no duration.

#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "../common/live.h"

namespace {

class LiveBuildTime : public ToolTest {};

INSTANTIATE_TEST_SUITE_P(, LiveBuildTime, testing::ValuesIn(ToolJavas()), ToolJavaName);

const std::string kReport = Totals(3, 1, 1);

// Three calls, read through the MBean, then the end of the server's input.
void ThreeCallsReadLive(const std::string &java, const std::vector<std::string> &server, const std::string &origin) {
    Process live(server);
    ASSERT_TRUE(live.WaitForOutput("ready\n"));
    ASSERT_TRUE(Calls(live, 3, 3));
    Result read = Jmx(java, live, {"read"});
    EXPECT_EQ(read.out, "open Calls=3 Nanos=0 NativesWrapped=1 NativesCalled=1 Timed=false\n" + origin + "|" + kLiveRow +
                            "3|0\n");
    EXPECT_EQ(read.status, 0) << read.err;
    Result end = live.Finish();
    EXPECT_EQ(end.err, "native calls in " + origin + ":\n      3  org.example.live.Live.id(int)\n" + kReport);
    EXPECT_EQ(end.status, 0);
}

// The hook's copy in the module's own package: it makes the module read
// java.management before it loads the MBean, which names its types.
TEST_P(LiveBuildTime, TheMBeanServesANamedModuleThatReadsNoManagement) {
    const std::string dir = Scratch(), wrapped = dir + "/live-modular.jar";
    Wrapped(kLiveModular, wrapped);
    ThreeCallsReadLive(GetParam().java,
                       {GetParam().java, kAgent, "-Dtolvarin.jmx=true", "-Djava.library.path=" + kFx,
                        "--enable-native-access=org.example.live", "-p", wrapped, "-m",
                        "org.example.live/" + kLiveMain},
                       "org.example.live");
}

// Java 8 (Debian's OpenJDK 8 from a private root), read by this JDK's client.
TEST_P(LiveBuildTime, TheMBeanServesJava8) {
    const std::string java8 = std::string(TOLVARIN_OLD_ROOT) + "/bin/java-8";
    if (access(java8.c_str(), X_OK) != 0) {
        if (UnderCi()) FAIL() << "no " << java8 << " (scripts/setup.sh makes it)";
        GTEST_SKIP() << "no " << java8;
    }
    const std::string dir = Scratch(), wrapped = dir + "/live.jar";
    Wrapped(kLive, wrapped);
    ThreeCallsReadLive(GetParam().java,
                       {java8, kAgent, "-Dtolvarin.jmx=true", "-Djava.library.path=" + kFx, "-cp", wrapped, kLiveMain},
                       "live.jar");
    // Its JSON report names the process, as on later releases (which have ProcessHandle).
    Result json = RunToEnd({java8, "-Dtolvarin.report=" + dir + "/r.json", "-Djava.library.path=" + kFx, "-cp",
                            wrapped, kLiveMain});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_TRUE(std::regex_search(Contents(dir + "/r.json"), std::regex("\"pid\": [0-9]+,"))) << Contents(dir + "/r.json");
}

// A run-time image of java.base alone: one line says why there is no MBean,
// and the program runs and reports as without it.
TEST_P(LiveBuildTime, WithoutJavaManagementTheProgramRunsOnWithoutTheMBean) {
    if (!TOLVARIN_HAVE_IMAGE) GTEST_SKIP() << "no java.base image for this target";
    const std::string dir = Scratch(), wrapped = dir + "/live.jar";
    Wrapped(kLive, wrapped);
    Process live({std::string(TOLVARIN_IMAGE) + "/bin/java", kAgent, "-Dtolvarin.jmx=true", "-Djava.library.path=" + kFx,
                  "-cp", wrapped, kLiveMain});
    const std::string why = "NativeWrapper: jmx: no MBean org.tolvarin:type=NativeCalls, since the VM has no module "
                            "java.management (a run-time image without it, or a program on the module path that needs "
                            "none of it: --add-modules java.management)\n";
    ASSERT_TRUE(live.WaitForError(why));
    ASSERT_TRUE(live.WaitForOutput("ready\n"));
    ASSERT_TRUE(Calls(live, 3, 3));
    Result end = live.Finish();
    EXPECT_EQ(end.out, std::string(kConfirmed) + "ready\n3 calls, 3 in all\n");
    EXPECT_EQ(end.err, why + "native calls in live.jar:\n      3  org.example.live.Live.id(int)\n" + kReport);
    EXPECT_EQ(end.status, 0);
}

// -Dtolvarin.interval that is no duration: one line says so, and the report
// is written at exit only, as without it.
TEST_P(LiveBuildTime, AnIntervalThatIsNoDurationIsSaidAndTheReportWaitsForExit) {
    const std::string dir = Scratch(), wrapped = dir + "/live.jar";
    Wrapped(kLive, wrapped);
    for (const char *interval : {"soon", "0s", "10"}) {
        SCOPED_TRACE(interval);
        Result run = RunToEnd({GetParam().java, kAgent, std::string("-Dtolvarin.interval=") + interval,
                               "-Djava.library.path=" + kFx, "--enable-native-access=ALL-UNNAMED", "-cp", wrapped,
                               kLiveMain});
        EXPECT_EQ(run.out, std::string(kConfirmed) + "ready\n");
        EXPECT_EQ(run.err, std::string("NativeWrapper: -Dtolvarin.interval=") + interval +
                               ": not a duration of 1 ms or more (10s, 500ms, 2m, 1h), so the report is written at exit "
                               "only\nnative calls: none, of 1 native wrapped\n");
        EXPECT_EQ(run.status, 0);
    }
}

}  // namespace
