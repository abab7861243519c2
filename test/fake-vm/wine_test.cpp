// The fake VM's scenarios on the Windows DLL, under Wine: windows_runner.exe
// (a Windows program on the Universal CRT) loads the DLL and calls
// Agent_OnLoad; this Linux program reads its standard output and standard
// error through pipes and checks them byte for byte. A Windows text-mode
// stream, as a VM's stdout is, ends each line with CR LF; the agent's lines
// must come out in order with the runner's own printf lines (one shared CRT
// buffer), and a flush must reach the pipe before the runner's "|".
//
// Built by the host build (test/host) for a Windows cross build; the paths
// come as definitions: TOLVARIN_WINE (the wine loader), TOLVARIN_WINE_PREFIX,
// TOLVARIN_RUNNER, TOLVARIN_AGENT (or TOLVARIN_AGENT_LIBRARY, the packed
// one), TOLVARIN_EXPORTS, TOLVARIN_FIXTURE_DIR (cdecl_agent.dll,
// overflow.dll, tolvarin_msvcrt.dll) and TOLVARIN_STDCALL (32-bit x86).

#include <stdlib.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "process.h"
#include "scenarios.h"

void PrintTo(const tolvarin_scenario &scenario, std::ostream *os) { *os << scenario.name; }

namespace {

const std::string kAgent =
    getenv("TOLVARIN_AGENT_LIBRARY") != nullptr ? getenv("TOLVARIN_AGENT_LIBRARY") : TOLVARIN_AGENT;
const std::string kFixtures = TOLVARIN_FIXTURE_DIR;

// A Linux path as Wine's drive Z: (the root) shows it.
std::string WindowsPath(const std::string &path) {
    std::string windows = "Z:" + path;
    for (char &c : windows) {
        if (c == '/') c = '\\';
    }
    return windows;
}

// What a text-mode stream writes for `text`.
std::string Crlf(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

Result Runner(const std::vector<std::string> &arguments) {
    setenv("WINEPREFIX", TOLVARIN_WINE_PREFIX, 1);
    setenv("WINEDEBUG", "-all", 1);
    std::vector<std::string> command = {TOLVARIN_WINE, TOLVARIN_RUNNER};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunToEnd(command);
}

Result Scenario(const std::string &library, const std::string &name) {
    return Runner({"scenario", WindowsPath(library), name});
}

// The runner's stdout for a scenario: its two lines around the agent's, and
// the "|" it writes past the buffer after the call, before them all unless
// the agent flushed.
std::string ExpectedOut(const tolvarin_scenario &scenario) {
    const std::string lines = Crlf(std::string("runner: before\n") + scenario.out);
    const std::string after = Crlf("runner: after\n");
    return scenario.out_flushed ? lines + "|" + after : "|" + lines + after;
}

class WineScenario : public testing::TestWithParam<tolvarin_scenario> {};

TEST_P(WineScenario, WritesAndCallsExactly) {
    const tolvarin_scenario &scenario = GetParam();
    Result result = Scenario(kAgent, scenario.name);
    EXPECT_EQ(result.out, ExpectedOut(scenario));
    EXPECT_EQ(result.err, Crlf(scenario.err));
    EXPECT_EQ(result.status, 0) << "the result, the calls or the stack differ (stderr says which)";
}

INSTANTIATE_TEST_SUITE_P(Wine, WineScenario, testing::ValuesIn(tolvarin_scenarios),
                         [](const testing::TestParamInfo<tolvarin_scenario> &info) { return info.param.name; });

TEST(Wine, TheLoadedImageExportsTheLoadEntryOnly) {
    std::string expected;
    for (const char *name : {TOLVARIN_EXPORTS}) expected += Crlf(std::string(name) + "\n");
    Result result = Runner({"exports", WindowsPath(kAgent)});
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// The controls: each check must catch what it is there for.

#if TOLVARIN_STDCALL
TEST(WineControl, TheStackCheckCatchesACdeclEntry) {
    Result result = Scenario(kFixtures + "/cdecl_agent.dll", "Granted");
    EXPECT_NE(result.err.find("the stack pointer moved by -12 bytes across the call: Agent_OnLoad left its "
                              "arguments on the stack (not __stdcall)"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.status, 1);
}
#endif

TEST(WineControl, TheOrderCheckCatchesAnAgentOnAnotherCRuntime) {
    // Built against msvcrt.dll, the agent has stdout buffers of its own: its
    // lines leave at exit, after the runner's.
    const tolvarin_scenario &granted = tolvarin_scenarios[0];
    Result result = Scenario(kFixtures + "/tolvarin_msvcrt.dll", granted.name);
    EXPECT_NE(result.out, ExpectedOut(granted));
    EXPECT_EQ(result.out, Crlf("|runner: before\nrunner: after\n") + Crlf(granted.out));
    EXPECT_EQ(result.status, 0) << result.err;
}

TEST(WineStackProtector, AnOverflowEndsTheProcessWithStackBufferOverrun) {
    Result result = Runner({"overflow", WindowsPath(kFixtures + "/overflow.dll")});
    EXPECT_EQ(result.out, Crlf("exit code 0xc0000409\n"));  // STATUS_STACK_BUFFER_OVERRUN
    EXPECT_EQ(result.status, 0) << result.err;
}

TEST(WineStackProtector, TheGuardIsSeededPerProcess) {
    Result first = Runner({"guard", WindowsPath(kFixtures + "/overflow.dll")});
    Result second = Runner({"guard", WindowsPath(kFixtures + "/overflow.dll")});
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(first.out.compare(0, 8, "guard 0x"), 0) << first.out;
    EXPECT_NE(first.out, Crlf("guard 0x0\n"));
    EXPECT_NE(first.out, second.out);
}

}  // namespace
