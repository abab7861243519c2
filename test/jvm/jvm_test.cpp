// Starts real JVMs with the built agent: every VM under /usr/lib/jvm that
// matches this build's processor, each of its VM variants (server, client,
// zero). A VM that the build requires but the machine lacks is skipped, and
// fails the run under CI.

#include <stdlib.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "confirmed.h"
#include "process.h"
#include "vms.h"

namespace {

// The library as built, or the one that TOLVARIN_AGENT_LIBRARY names (the
// packed one).
const std::string kAgent =
    getenv("TOLVARIN_AGENT_LIBRARY") != nullptr ? getenv("TOLVARIN_AGENT_LIBRARY") : TOLVARIN_AGENT;
const std::string kFixtures = TOLVARIN_FIXTURES;
const std::string kNativeDir = TOLVARIN_NATIVE_DIR;
const char kConfirmed[] = TOLVARIN_CONFIRMED;

class RealJvm : public testing::TestWithParam<Vm> {
protected:
    Result Java(const std::vector<std::string> &options, const std::string &main_class,
                const std::vector<std::string> &prefix = {}) {
        return RunToEnd(Concat(Concat(prefix, GetParam().Java()),
                          Concat(options, {"-cp", kFixtures, main_class})));
    }
    Result Natives(const std::vector<std::string> &options) {
        return Java(Concat(options, {"-Djava.library.path=" + kNativeDir,
                                     "--enable-native-access=ALL-UNNAMED"}),
                    "PrefixedNatives");
    }
};

struct Start {
    const char *name;
    std::vector<std::string> env;  // run through env(1) with these settings
    std::vector<std::string> options;
    int loads;  // how often the agent's messages appear
};

const Start kStarts[] = {
    {"agentpath", {}, {"-agentpath:" + kAgent}, 1},
    {"agentpath with options", {}, {"-agentpath:" + kAgent + "=verbose,depth=3"}, 1},
    {"agentpath with empty options", {}, {"-agentpath:" + kAgent + "="}, 1},
    {"agentpath with format directives", {}, {"-agentpath:" + kAgent + "=%s%n%p%x"}, 1},
    {"agentpath twice", {}, {"-agentpath:" + kAgent, "-agentpath:" + kAgent}, 2},
    {"agentlib", {"env", "LD_LIBRARY_PATH=" + kAgent.substr(0, kAgent.rfind('/'))},
     {"-agentlib:tolvarin"}, 1},
};

TEST_P(RealJvm, WithoutTheAgentRunsThePlainProgram) {
    REQUIRE_VM(GetParam());
    Result result = Java({}, "Hello");
    EXPECT_EQ(result.out, "hello from Java\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

TEST_P(RealJvm, StartsWithTheAgent) {
    REQUIRE_VM(GetParam());
    for (const Start &start : kStarts) {
        SCOPED_TRACE(start.name);
        Result result = Java(start.options, "Hello", start.env);
        std::string expected;
        for (int i = 0; i < start.loads; ++i) expected += kConfirmed;
        EXPECT_EQ(result.out, expected + "hello from Java\n");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

TEST_P(RealJvm, PrefixBindsRenamedNatives) {
    REQUIRE_VM(GetParam());
    Result result = Natives({"-agentpath:" + kAgent});
    EXPECT_EQ(result.out, std::string(kConfirmed) +
                              "symbol lookup: twice(21) = 42\n"
                              "RegisterNatives: square(12) = 144\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

TEST_P(RealJvm, WithoutTheAgentRenamedNativesDoNotBind) {
    REQUIRE_VM(GetParam());
    Result result = Natives({});
    EXPECT_EQ(result.out,
              "symbol lookup: java.lang.UnsatisfiedLinkError\n"
              "RegisterNatives: java.lang.UnsatisfiedLinkError\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 1);
}

TEST_P(RealJvm, AttachIsRefusedAndPrintsNothing) {
    REQUIRE_VM(GetParam());
    // Newer VMs warn of any dynamically loaded agent; that warning is the
    // VM's, so it is turned off where the VM knows the option.
    Process target(Concat(GetParam().Java(),
                          {"-XX:+IgnoreUnrecognizedVMOptions", "-XX:+EnableDynamicAgentLoading",
                           "-cp", kFixtures, "Waiter"}));
    ASSERT_TRUE(target.WaitForOutput("ready\n")) << target.Finish().err;
    Result jcmd = RunToEnd(Concat(GetParam().Jcmd(), {std::to_string(target.pid()), "JVMTI.agent_load", kAgent}));
    EXPECT_EQ(jcmd.out, std::to_string(target.pid()) + ":\nAgent_OnAttach is not available in " +
                            kAgent + "\n");
    Result result = target.Finish();
    EXPECT_EQ(result.out, "ready\ndone\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Vm, RealJvm, testing::ValuesIn(FindVms()),
                         [](const testing::TestParamInfo<Vm> &info) { return info.param.name; });

}  // namespace
