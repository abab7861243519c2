// Starts real JVMs with the built agent: every VM under /usr/lib/jvm that
// matches this build's processor, each of its VM variants (server, client,
// zero). A VM that the build requires but the machine lacks is skipped, and
// fails the run under CI.

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"

namespace {

// Runs child processes through Process and RunToEnd and compares both output streams and the exit
// status with exact text, so one extra line from the VM or the agent fails a test. FindVms builds
// the parameter list before the tests run: one Vm for each home and variant, plus a placeholder
// for each required VM it did not find. Vm::Java and Vm::Jcmd turn such an entry into command
// lines, which the fixture extends with options, class path and main class. Each test calls
// REQUIRE_VM first, since a placeholder has nothing to launch.
const std::string kAgent = TOLVARIN_AGENT;
const std::string kFixtures = TOLVARIN_FIXTURES;
const std::string kNativeDir = TOLVARIN_NATIVE_DIR;
const char kJvmRoot[] = "/usr/lib/jvm";
const char kConfirmed[] = "starting simple agent\nnative prefix is set to zorvek_lumtrax_\n";

#if defined(__x86_64__)
// Compared with the machine of each home's bin/java: a VM cannot load an agent built for another
// processor.
const unsigned kMachine = 62;  // EM_X86_64
#elif defined(__i386__)
const unsigned kMachine = 3;  // EM_386
#else
#error "unknown processor"
#endif

bool Exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Resolves symbolic links; a path that does not exist gives an empty string. realpath allocates
// the buffer here, so it is freed after the copy.
std::string RealPath(const std::string &path) {
    char *real = realpath(path.c_str(), nullptr);
    std::string result = real ? real : "";
    free(real);
    return result;
}

// The e_machine field of an ELF file, or 0.
unsigned ElfMachine(const std::string &path) {
    unsigned char header[20] = {};
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) return 0;
    size_t n = fread(header, 1, sizeof header, file);
    fclose(file);
    // A short file or a script in place of the binary gives 0, which matches no kMachine.
    if (n != sizeof header || memcmp(header, "\177ELF", 4) != 0) return 0;
    // Low byte first: 62 is stored as 3E 00 and read as 62 | 0 << 8.
    return header[18] | header[19] << 8u;
}

struct Vm {
    std::string home;     // the JDK or JRE folder
    std::string variant;  // server, client or zero
    // False only for a required VM that the search did not find.
    bool present;
    // Both the test name's suffix and the key by which required VMs are matched with found ones.
    std::string name;

    std::vector<std::string> Java() const { return {home + "/bin/java", "-" + variant}; }
    // A home without its own jcmd, such as a JRE, uses the one the build configured.
    std::string Jcmd() const {
        return Exists(home + "/bin/jcmd") ? home + "/bin/jcmd" : TOLVARIN_JCMD;
    }
};

void PrintTo(const Vm &vm, std::ostream *os) { *os << vm.home << " -" << vm.variant; }

Vm MakeVm(const std::string &home, const std::string &variant, bool present) {
    // For example, /usr/lib/jvm/java-17-openjdk-amd64 with server becomes
    // java_17_openjdk_amd64_server: googletest takes only letters, digits and underscores in a
    // parameter's name.
    std::string name = home.substr(home.rfind('/') + 1) + "_" + variant;
    std::replace_if(name.begin(), name.end(), [](char c) { return !isalnum(c); }, '_');
    return {home, variant, present, name};
}

std::vector<Vm> FindVms() {
    std::vector<std::string> homes;
    if (DIR *dir = opendir(kJvmRoot)) {
        while (dirent *entry = readdir(dir)) {
            if (entry->d_name[0] != '.') homes.push_back(std::string(kJvmRoot) + "/" + entry->d_name);
        }
        closedir(dir);
    }
    // readdir gives no fixed order; sorting keeps the test order the same between runs.
    std::sort(homes.begin(), homes.end());
    std::set<std::string> seen;
    std::vector<Vm> vms;
    for (const std::string &home : homes) {
        std::string real = RealPath(home);
        // Several links may lead to one JDK: only the first is kept, and a dangling link is
        // dropped.
        if (real.empty() || !seen.insert(real).second) continue;
        if (ElfMachine(RealPath(real + "/bin/java")) != kMachine) continue;
        for (const char *variant : {"server", "client", "zero"}) {
            if (Exists(real + "/lib/" + variant + "/libjvm.so")) vms.push_back(MakeVm(real, variant, true));
        }
    }
    // The VMs this build must be proven on, as home/variant.
    std::istringstream required(TOLVARIN_REQUIRED_VMS);
    for (std::string item; std::getline(required, item, ';');) {
        size_t slash = item.rfind('/');
        // The last slash splits the item: java-17-openjdk-amd64/server gives that home and the
        // variant server.
        Vm vm = MakeVm(std::string(kJvmRoot) + "/" + item.substr(0, slash), item.substr(slash + 1), false);
        bool found = std::any_of(vms.begin(), vms.end(), [&](const Vm &v) { return v.name == vm.name; });
        if (!found) vms.push_back(vm);
    }
    return vms;
}

bool UnderCi() {
    const char *ci = getenv("CI");
    return ci != nullptr && strcmp(ci, "true") == 0;
}

// A macro, not a function: FAIL and GTEST_SKIP return from the function they stand in, which must
// be the test body itself. Under CI, FAIL returns before the skip is reached.
#define REQUIRE_VM(vm)                                                                    \
    do {                                                                                  \
        if (!(vm).present) {                                                              \
            if (UnderCi()) FAIL() << (vm).home << " -" << (vm).variant << " is required"; \
            GTEST_SKIP() << (vm).home << " -" << (vm).variant << " is not on this machine";   \
        }                                                                                 \
    } while (0)

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class RealJvm : public testing::TestWithParam<Vm> {
protected:
    Result Java(const std::vector<std::string> &options, const std::string &main_class,
                const std::vector<std::string> &prefix = {}) {
        // VM options must come before the main class, as java passes whatever follows it to the
        // program. A prefix such as env with its settings goes before java itself.
        return RunToEnd(Concat(Concat(prefix, GetParam().Java()),
                          Concat(options, {"-cp", kFixtures, main_class})));
    }
    // Without --enable-native-access, newer VMs warn on standard error when a native library is
    // loaded, and the tests expect that stream to be empty.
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

// Uses kAgent while it is being initialized, so it must stay below kAgent in this file. The
// agentlib case gives a bare name, which the VM expands to libtolvarin.so and looks for on the
// library path; hence the agent's folder in LD_LIBRARY_PATH.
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
        // The VM starts its agents before it runs main, so their lines come first.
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

// The counterpart of PrefixBindsRenamedNatives: the same program fails to bind both methods when
// no agent sets the prefix, so the success there is the agent's doing.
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
    // Waits until the program is running, so that jcmd meets a VM that has finished starting.
    ASSERT_TRUE(target.WaitForOutput("ready\n")) << target.Finish().err;
    Result jcmd = RunToEnd({GetParam().Jcmd(), std::to_string(target.pid()), "JVMTI.agent_load", kAgent});
    EXPECT_EQ(jcmd.out, std::to_string(target.pid()) + ":\nAgent_OnAttach is not available in " +
                            kAgent + "\n");
    Result result = target.Finish();
    // The exact text shows that the target outlived the refused attach and that the agent printed
    // nothing into it.
    EXPECT_EQ(result.out, "ready\ndone\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// The VM's name ends each test's name, so a filter such as *_server selects one variant.
INSTANTIATE_TEST_SUITE_P(Vm, RealJvm, testing::ValuesIn(FindVms()),
                         [](const testing::TestParamInfo<Vm> &info) { return info.param.name; });

}  // namespace
