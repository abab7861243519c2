// Starts real JVMs with the built agent: every VM under /usr/lib/jvm that
// matches this build's processor, each of its VM variants (server, client,
// zero). A VM that the build requires but the machine lacks is skipped, and
// fails the run under CI.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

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
        // Java 8 and 11 know no --enable-native-access.
        std::vector<std::string> native = {"-Djava.library.path=" + kNativeDir};
        if (GetParam().release >= 17) native.push_back("--enable-native-access=ALL-UNNAMED");
        return Java(Concat(options, native), "PrefixedNatives");
    }
    // Standard output with the agent's lines: before the program's, but on
    // Java 8, whose start-up does not flush the C library's buffer, where
    // they come at exit, after the program's (the agent does not flush).
    std::string WithAgent(const std::string &agent, const std::string &program) {
        return GetParam().release == 8 ? program + agent : agent + program;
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
        EXPECT_EQ(result.out, WithAgent(expected, "hello from Java\n"));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

TEST_P(RealJvm, PrefixBindsRenamedNatives) {
    REQUIRE_VM(GetParam());
    Result result = Natives({"-agentpath:" + kAgent});
    EXPECT_EQ(result.out, WithAgent(kConfirmed,
                                    "symbol lookup: twice(21) = 42\n"
                                    "RegisterNatives: square(12) = 144\n"));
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
    // Java 8's VM refuses it without a word; the target's output shows that
    // nothing of the agent ran.
    EXPECT_EQ(jcmd.out, std::to_string(target.pid()) + ":\n" +
                            (GetParam().release == 8 ? "" : "Agent_OnAttach is not available in " + kAgent + "\n"));
    Result result = target.Finish();
    EXPECT_EQ(result.out, "ready\ndone\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// Discovery itself: a VM older than the fixtures' release is reported, with
// the reason, not run. The fake homes borrow a real java of this processor.
TEST(VmDiscovery, ReportsVmsOlderThanTheFixturesWithTheReason) {
    std::vector<Vm> found = FindVms();
    auto real = std::find_if(found.begin(), found.end(), [](const Vm &vm) { return vm.absent.empty(); });
    if (real == found.end()) GTEST_SKIP() << "no VM of this processor to borrow a java from";
    const std::string root = testing::TempDir() + "tolvarin-jvms-" + std::to_string(getpid());
    struct Home {
        const char *name, *release;
        std::string absent;
    };
    const Home homes[] = {
        {"java-11-fake", "JAVA_VERSION=\"11.0.24\"\n", "Java 11: the fixtures are built for Java 17 and later"},
        {"java-8-fake", "JAVA_VERSION=\"1.8.0_412\"\n", "Java 8: the fixtures are built for Java 17 and later"},
        {"java-none-fake", "IMPLEMENTOR=\"nobody\"\n",
         "no JAVA_VERSION in its release file: the fixtures are built for Java 17 and later"},
        {"java-21-fake", "JAVA_VERSION=\"21.0.5\"\n", ""},
    };
    for (const Home &home : homes) {
        const std::string dir = root + "/" + home.name;
        ASSERT_EQ(system(("mkdir -p '" + dir + "/bin' '" + dir + "/lib/server'").c_str()), 0);
        ASSERT_EQ(symlink((real->home + "/bin/java").c_str(), (dir + "/bin/java").c_str()), 0);
        std::ofstream(dir + "/lib/server/libjvm.so") << "";
        std::ofstream(dir + "/release") << home.release;
    }
    std::vector<Vm> fakes = FindVms(root);
    ASSERT_EQ(fakes.size(), 4u);
    for (const Home &home : homes) {
        SCOPED_TRACE(home.name);
        auto vm = std::find_if(fakes.begin(), fakes.end(),
                               [&](const Vm &v) { return v.home.find(home.name) != std::string::npos; });
        ASSERT_NE(vm, fakes.end());
        EXPECT_EQ(vm->variant, "server");
        EXPECT_EQ(vm->absent, home.absent);
        EXPECT_FALSE(vm->required);
    }
    EXPECT_EQ(system(("rm -rf '" + root + "'").c_str()), 0);
}

// A VM of a private root runs on that root's files alone. Where a file is
// missing from the root, qemu's -L silently takes the host's copy, and the
// run would prove nothing of the root: so every file that the VM maps must lie
// inside the root, but for the emulator's own (programs of the host's
// processor) and the VM's performance data file.
class RootedJvm : public testing::TestWithParam<Vm> {};

TEST_P(RootedJvm, MapsOnlyFilesOfItsRoot) {
    REQUIRE_VM(GetParam());
    const std::string root = GetParam().root.empty() ? kVmRoot : GetParam().root;
    Process vm(Concat(GetParam().Java(), {"-cp", kFixtures, "Waiter"}));
    ASSERT_TRUE(vm.WaitForOutput("ready\n")) << vm.Finish().err;
    char exe[4096] = {};
    const std::string proc = "/proc/" + std::to_string(vm.pid());
    ASSERT_GT(readlink((proc + "/exe").c_str(), exe, sizeof exe - 1), 0);
    const unsigned host_machine = ElfMachine(exe);
    std::ifstream maps(proc + "/maps");
    std::vector<std::string> outside;
    int inside = 0;
    for (std::string line; std::getline(maps, line);) {
        size_t slash = line.find('/');
        if (slash == std::string::npos) continue;
        std::string path = line.substr(slash);
        if (path.size() > 10 && path.compare(path.size() - 10, 10, " (deleted)") == 0) path.resize(path.size() - 10);
        if (path.compare(0, root.size() + 1, root + "/") == 0) {
            ++inside;
        } else if (path.find("/hsperfdata_") == std::string::npos && ElfMachine(path) != host_machine &&
                   std::find(outside.begin(), outside.end(), path) == outside.end()) {
            outside.push_back(path);
        }
    }
    Result result = vm.Finish();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, std::vector<std::string>{}) << "files of the host mapped by a VM of " << root;
}

// The agent's fixtures are built for Java 8: every VM from 8 on runs them.
INSTANTIATE_TEST_SUITE_P(Vm, RealJvm, testing::ValuesIn(FindVms(kJvmRoot, 8)),
                         [](const testing::TestParamInfo<Vm> &info) { return info.param.name; });
// The VMs run under the emulator in a root: the target's root, or their own.
std::vector<Vm> EmulatedInARoot() {
    std::vector<Vm> vms;
    for (const Vm &vm : FindVms()) {
        if (vm.launcher.empty() && (!vm.root.empty() || !kVmRoot.empty())) vms.push_back(vm);
    }
    return vms;
}
INSTANTIATE_TEST_SUITE_P(Vm, RootedJvm, testing::ValuesIn(EmulatedInARoot()),
                         [](const testing::TestParamInfo<Vm> &info) { return info.param.name; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RootedJvm);

}  // namespace
