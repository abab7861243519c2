// Loads the built agent library and calls its Agent_OnLoad with a fake VM.
// The fake's function tables serve only the slots the agent may call: GetEnv,
// AddCapabilities and SetNativeMethodPrefix. Every other slot holds a trap
// that fails the test, naming the slot.

#include <jni.h>
#include <jvmti.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "confirmed.h"
#include "fake_vm_slots.h"
#include "library.h"
#include "scenarios.h"

// GoogleTest finds the printer of a parameter beside its type.
void PrintTo(const tolvarin_scenario &scenario, std::ostream *os) { *os << scenario.name; }

namespace {

// The library as built, or the one that TOLVARIN_AGENT_LIBRARY names (the
// packed one, say).
const char *AgentPath() {
    // Read at each call, whereas Agent() loads once: the library under test is fixed by the first
    // use.
    const char *named = getenv("TOLVARIN_AGENT_LIBRARY");
    return named != nullptr ? named : TOLVARIN_AGENT;
}

// That library, loaded once.
const AgentLibrary &Agent() {
    // A failed load is kept as well. on_load is then null and each test that needs it reports
    // `error` instead of calling it.
    static const AgentLibrary library = OpenAgentLibrary(AgentPath());
    return library;
}

// One call the agent made, with its argument as text, so that whole sequences can be compared and
// printed.
struct Call {
    std::string name;
    std::string argument;
    bool operator==(const Call &other) const {
        return name == other.name && argument == other.argument;
    }
};

void PrintTo(const Call &call, std::ostream *os) { *os << call.name << "(" << call.argument << ")"; }

// What the fake VM answers.
struct Answers {
    // The defaults are all success, so CallAgent({}) is the plain good run. Tests fill these by
    // position, so the order of the fields matters.
    jint get_env = JNI_OK;
    jvmtiError add_capabilities = JVMTI_ERROR_NONE;
    jvmtiError set_prefix = JVMTI_ERROR_NONE;
};

std::string Hex(unsigned value) {
    char text[16];
    snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// The bytes of a capability set with this one bit on. It is cleared first, so that comparing bytes
// also catches any further bit the agent might request.
std::string OnlyPrefixCapability() {
    jvmtiCapabilities expected;
    memset(&expected, 0, sizeof expected);
    expected.can_set_native_method_prefix = 1;
    return std::string(reinterpret_cast<const char *>(&expected), sizeof expected);
}

// The traps: one function a slot, which knows its table and slot.
enum Table { kInvokeTable, kJvmtiTable };
// Both arrays are indexed by Table, so their order must follow the enumerators.
const char *const kTableNames[] = {"JavaVM", "jvmtiEnv"};
const char *const *const kSlotNames[] = {kInvokeSlots, kJvmtiSlots};
// Names and slots are both pointers, so equal sizes mean equal counts. A header with more or fewer
// slots stops the build rather than shifting the names.
static_assert(sizeof kInvokeSlots == sizeof(JNIInvokeInterface_), "jni.h's slots, one name each");
static_assert(sizeof kJvmtiSlots == sizeof(jvmtiInterface_1_), "jvmti.h's slots, one name each");

using TrapFunction = jint(JNICALL *)();
// Declared ahead because the traps call it; its definition has to wait until FakeVm is complete.
jint Trapped(Table table, size_t slot);

// A trap gets no argument that would tell which slot it sits in, so the slot is part of its type:
// each pair of table and slot makes a function of its own.
template <Table table, size_t slot>
jint JNICALL Trap() {
    return Trapped(table, slot);
}

template <Table table, typename Functions, size_t... slots>
void FillWithTraps(Functions *functions, std::index_sequence<slots...>) {
    // The pack expands to one address per slot, in slot order: the entry at index 3 is Trap<table,
    // 3>.
    const TrapFunction traps[] = {&Trap<table, slots>...};
    static_assert(sizeof traps == sizeof *functions, "one trap a slot");
    // Copied as raw bytes, because the members of the table have many different function types.
    memcpy(static_cast<void *>(functions), traps, sizeof traps);
}

// A VM whose tables point at static functions. These find their object through current_, not
// through their arguments, so only one FakeVm may be in use at a time.
class FakeVm {
public:
    explicit FakeVm(Answers answers) : answers_(answers) {
        // The traps go in first and the three served slots are set over them; the other way round
        // the traps would overwrite those.
        FillWithTraps<kInvokeTable>(&invoke_, std::make_index_sequence<sizeof invoke_ / sizeof(void *)>());
        FillWithTraps<kJvmtiTable>(&jvmti_functions_,
                                   std::make_index_sequence<sizeof jvmti_functions_ / sizeof(void *)>());
        invoke_.GetEnv = &GetEnv;
        vm_.functions = &invoke_;
        jvmti_functions_.AddCapabilities = &AddCapabilities;
        jvmti_functions_.SetNativeMethodPrefix = &SetNativeMethodPrefix;
        env_.functions = &jvmti_functions_;
        // Set last, once both tables are complete. vm_ and env_ point into this very object, so it
        // must stay where it was built.
        current_ = this;
    }
    // A trap that fires after this still fails the test, but has no list to record in.
    ~FakeVm() { current_ = nullptr; }

    JavaVM *vm() { return &vm_; }
    jvmtiEnv *env() { return &env_; }
    const std::vector<Call> &calls() const { return calls_; }
    const std::string &prefix() const { return prefix_; }

    // A call to a slot that the fake does not serve: the test fails.
    static jint OnTrap(Table table, size_t slot) {
        std::string name = std::string(kTableNames[table]) + "->" + kSlotNames[table][slot];
        // EveryOtherSlotFailsTheTestNamingItself looks for this wording up to the comma, so the
        // two must change together.
        ADD_FAILURE() << "the agent called " << name << ", which the fake VM does not serve";
        // Recorded too, so a stray call also shows up in the sequence that a test compares.
        if (current_ != nullptr) current_->calls_.push_back({name, "(trapped)"});
        return JNI_ERR;
    }

private:
    static jint JNICALL GetEnv(JavaVM *vm, void **penv, jint version) {
        FakeVm *self = current_;
        EXPECT_EQ(vm, &self->vm_);
        // Recorded before the answer is chosen, so that refused calls are in the list as well.
        self->calls_.push_back({"GetEnv", Hex(static_cast<unsigned>(version))});
        if (self->answers_.get_env != JNI_OK) {
            *penv = nullptr;
            return self->answers_.get_env;
        }
        *penv = &self->env_;
        return JNI_OK;
    }

    static jvmtiError JNICALL AddCapabilities(jvmtiEnv *env, const jvmtiCapabilities *caps) {
        FakeVm *self = current_;
        EXPECT_EQ(env, &self->env_);
        // All bytes of the structure are taken, which makes an unexpected capability visible as
        // "other capabilities".
        std::string bytes(reinterpret_cast<const char *>(caps), sizeof *caps);
        self->calls_.push_back({"AddCapabilities",
                                bytes == OnlyPrefixCapability() ? "can_set_native_method_prefix"
                                                                : "other capabilities"});
        return self->answers_.add_capabilities;
    }

    static jvmtiError JNICALL SetNativeMethodPrefix(jvmtiEnv *env, const char *prefix) {
        FakeVm *self = current_;
        EXPECT_EQ(env, &self->env_);
        // A null prefix becomes a text of its own, since a std::string cannot be built from a null
        // pointer.
        self->prefix_ = prefix ? prefix : "(null)";
        self->calls_.push_back({"SetNativeMethodPrefix", self->prefix_});
        return self->answers_.set_prefix;
    }

    static FakeVm *current_;
    Answers answers_;
    JNIInvokeInterface_ invoke_{};
    JavaVM vm_{};
    jvmtiInterface_1_ jvmti_functions_{};
    jvmtiEnv env_{};
    std::vector<Call> calls_;
    std::string prefix_;
};

FakeVm *FakeVm::current_ = nullptr;

jint Trapped(Table table, size_t slot) { return FakeVm::OnTrap(table, slot); }

// Sends standard output and standard error to files for the life of the
// object; standard output is fully buffered, so a flush by the agent shows.
class Captured {
public:
    Captured() : out_(Redirect(stdout, 1, saved_out_)), err_(Redirect(stderr, 2, saved_err_)) {
        // Fully buffered from the first capture on, and never switched back:
        // glibc's printf writes at once to a stream made fully buffered again
        // after line buffering, or given a new buffer after use.
        setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
    }
    // What reached standard output's file so far, before the test flushes anything.
    std::string OutBeforeFlush() { return Contents(out_); }
    // Call once, before reading out() or err(). Flushing comes first so that the files are
    // complete, and they are read before they are closed. Afterwards the saved descriptors put the
    // real streams back, so that messages of later assertions reach the terminal.
    void Finish() {
        fflush(stdout);
        fflush(stderr);
        out_text_ = Contents(out_);
        err_text_ = Contents(err_);
        dup2(saved_out_, 1);
        dup2(saved_err_, 2);
        close(saved_out_);
        close(saved_err_);
        fclose(out_);
        fclose(err_);
    }
    const std::string &out() const { return out_text_; }
    const std::string &err() const { return err_text_; }

private:
    static FILE *Redirect(FILE *stream, int fd, int &saved) {
        // Text already waiting in the buffer belongs to the old destination and would otherwise
        // land in the capture.
        fflush(stream);
        saved = dup(fd);
        FILE *file = tmpfile();
        // Only the descriptor underneath is exchanged, so the agent goes on writing to the same
        // stdout or stderr. The caller gets the file to read from and, later, to close.
        dup2(fileno(file), fd);
        return file;
    }
    static std::string Contents(FILE *file) {
        std::string text;
        char buf[4096];
        ssize_t n;
        off_t at = 0;
        // pread takes its own position. The duplicated descriptor shares its file offset with the
        // writer, so an ordinary read would move the place where the next output goes.
        while ((n = pread(fileno(file), buf, sizeof buf, at)) > 0) {
            text.append(buf, static_cast<size_t>(n));
            at += n;
        }
        return text;
    }
    // These must stay declared before out_ and err_. Members are initialised in this order, and
    // Redirect stores the saved descriptors while out_ and err_ are initialised; declared later,
    // they would be reset to -1.
    int saved_out_ = -1, saved_err_ = -1;
    FILE *out_, *err_;
    std::string out_text_, err_text_;
};

struct Outcome {
    jint result;
    std::string out, err;
    bool out_flushed;  // standard output was on the file before the test flushed it
    std::vector<Call> calls;
    std::string prefix;
};

// Runs the load entry `times` times against one fake VM, so calls and output add up over the runs
// while `result` is that of the last. Everything is copied into the outcome, as the fake ends with
// this function.
Outcome CallAgent(const Answers &answers, char *options = nullptr, int times = 1) {
    OnLoad on_load = Agent().on_load;
    Outcome outcome{};
    if (on_load == nullptr) {
        ADD_FAILURE() << Agent().error;
        return outcome;
    }
    FakeVm fake(answers);
    // Gives the agent a valid, non-null address as its third argument.
    int reserved = 0;
    Captured captured;
    for (int i = 0; i < times; ++i) outcome.result = on_load(fake.vm(), options, &reserved);
    // Has to come before Finish, which flushes by itself. Standard output is fully buffered, so
    // short text is in the file by now only if the agent flushed it.
    outcome.out_flushed = !captured.OutBeforeFlush().empty();
    captured.Finish();
    outcome.out = captured.out();
    outcome.err = captured.err();
    outcome.calls = fake.calls();
    outcome.prefix = fake.prefix();
    return outcome;
}

// The three calls of a good run, in the form the fake records them.
const Call kGetEnv{"GetEnv", "0x30010000"};
const Call kAddCapabilities{"AddCapabilities", "can_set_native_method_prefix"};
const Call kSetPrefix{"SetNativeMethodPrefix", "zorvek_lumtrax_"};
const char kConfirmed[] = TOLVARIN_CONFIRMED;

using Scenario = tolvarin_scenario;

// The calls as the table writes them: Name(argument), separated by spaces.
std::string Joined(const std::vector<Call> &calls) {
    std::string text;
    for (const Call &call : calls) text += (text.empty() ? "" : " ") + call.name + "(" + call.argument + ")";
    return text;
}

class AgentScenario : public testing::TestWithParam<Scenario> {};

TEST_P(AgentScenario, WritesAndCallsExactly) {
    const Scenario &expected = GetParam();
    // The scenario table holds the JVMTI answers as plain numbers, hence the casts; the order is
    // that of the fields of Answers.
    Outcome outcome = CallAgent({expected.get_env, static_cast<jvmtiError>(expected.add_capabilities),
                                 static_cast<jvmtiError>(expected.set_prefix)});
    EXPECT_EQ(outcome.result, expected.result);
    EXPECT_EQ(outcome.out, expected.out);
    EXPECT_EQ(outcome.err, expected.err);
    EXPECT_EQ(Joined(outcome.calls), expected.calls);
    EXPECT_EQ(outcome.out_flushed, expected.out_flushed != 0);
}

// The scenario's name becomes part of the test's name, so GoogleTest needs each to be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(FakeVm, AgentScenario, testing::ValuesIn(tolvarin_scenarios),
                         [](const testing::TestParamInfo<Scenario> &info) {
                             return std::string(info.param.name);
                         });

TEST(FakeVm, RefusedCapabilityMessageIsTheFirst24BytesOfStandardError) {
    // The prefix is refused too, as a VM would do without the capability. More text may therefore
    // follow on standard error, and just the start is compared.
    Outcome outcome = CallAgent({JNI_OK, JVMTI_ERROR_NOT_AVAILABLE, JVMTI_ERROR_MUST_POSSESS_CAPABILITY});
    ASSERT_GE(outcome.err.size(), 24u);
    EXPECT_EQ(outcome.err.substr(0, 24), "Cannot add capabilities.");
}

TEST(FakeVm, ConfirmationNamesTheExactPrefixGivenToTheVm) {
    Outcome outcome = CallAgent({});
    EXPECT_EQ(outcome.prefix, "zorvek_lumtrax_");
    // The expected line is built from the prefix the fake received, so the message and the actual
    // call cannot drift apart unnoticed.
    EXPECT_EQ(outcome.out, "starting simple agent\nnative prefix is set to " + outcome.prefix + "\n");
}

TEST(FakeVm, OptionsTextIsIgnored) {
    std::string empty;
    std::string long_text(1 << 16, 'x');
    std::string directives = "%s%n%p%x%99999d%%";
    // No options at all, an empty text, 65536 characters, and printf directives, which would
    // change the output or crash if the text were ever used as a format.
    std::vector<char *> options = {nullptr, &empty[0], &long_text[0], &directives[0]};
    for (char *text : options) {
        // Shortened to 40 characters, so that a failure does not print the long text in full.
        SCOPED_TRACE(text == nullptr ? "no options" : std::string(text).substr(0, 40));
        Outcome outcome = CallAgent({}, text);
        EXPECT_EQ(outcome.result, 0);
        EXPECT_EQ(outcome.out, kConfirmed);
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.calls, (std::vector<Call>{kGetEnv, kAddCapabilities, kSetPrefix}));
    }
}

TEST(FakeVm, SecondLoadRepeatsEveryCallAndMessage) {
    Outcome outcome = CallAgent({}, nullptr, 2);
    EXPECT_EQ(outcome.result, 0);
    // The message appears twice in full, so the agent may not remember an earlier load and skip
    // its work.
    EXPECT_EQ(outcome.out, std::string(kConfirmed) + kConfirmed);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.calls, (std::vector<Call>{kGetEnv, kAddCapabilities, kSetPrefix, kGetEnv,
                                                kAddCapabilities, kSetPrefix}));
}

TEST(FakeVm, SecondLoadAfterRefusedCapabilityRepeatsTheMessage) {
    Outcome outcome = CallAgent({JNI_OK, JVMTI_ERROR_NOT_AVAILABLE, JVMTI_ERROR_NONE}, nullptr, 2);
    // Setting the prefix succeeds here, so the confirmation is expected although the capability
    // was refused: the agent carries on after that error. Its message has no line end, so the two
    // copies run together.
    EXPECT_EQ(outcome.out, std::string(kConfirmed) + kConfirmed);
    EXPECT_EQ(outcome.err, "Cannot add capabilities.Cannot add capabilities.");
}

TEST(FakeVm, OnlyTheLoadEntryIsExported) {
    ASSERT_NE(Agent().on_load, nullptr) << Agent().error;
    // The loader sorts the exports, so the expected names must be listed in sorted order too.
    EXPECT_EQ(Agent().exports, (std::vector<std::string>{TOLVARIN_EXPORTS}));
}

// The fake itself: every slot but the three served ones fails the test and
// names itself.
TEST(FakeVm, EveryOtherSlotFailsTheTestNamingItself) {
    FakeVm fake({});
    const std::pair<Table, const void *> tables[] = {{kInvokeTable, fake.vm()->functions},
                                                     {kJvmtiTable, fake.env()->functions}};
    size_t trapped = 0;
    for (const auto &table : tables) {
        // Reads the table as an array of traps, the reverse of the memcpy in FillWithTraps.
        const TrapFunction *slots = static_cast<const TrapFunction *>(table.second);
        size_t count = table.first == kInvokeTable ? sizeof(JNIInvokeInterface_) / sizeof(void *)
                                                   : sizeof(jvmtiInterface_1_) / sizeof(void *);
        for (size_t slot = 0; slot < count; ++slot) {
            std::string name = std::string(kTableNames[table.first]) + "->" + kSlotNames[table.first][slot];
            // The served functions are left out because they use their arguments, and the call
            // below passes none.
            if (name == "JavaVM->GetEnv" || name == "jvmtiEnv->AddCapabilities" ||
                name == "jvmtiEnv->SetNativeMethodPrefix")
                continue;
            SCOPED_TRACE(name);
            jint result = 0;
            // The failure is expected here and does not count against this test. The comma ends
            // the name, so that RawMonitorNotify is not satisfied by a message about
            // RawMonitorNotifyAll.
            EXPECT_NONFATAL_FAILURE(result = slots[slot](), "the agent called " + name + ",");
            EXPECT_EQ(result, JNI_ERR);
            ++trapped;
        }
    }
    // Less the three served slots. The count shows that the loop really reached all the others.
    EXPECT_EQ(trapped, sizeof(JNIInvokeInterface_) / sizeof(void *) +
                           sizeof(jvmtiInterface_1_) / sizeof(void *) - 3);
}

// The loader: it runs the bytes of the file it is given, and refuses what it
// cannot load, naming why. Each case loads a copy of the library with one
// text in it changed.
std::string CopyWith(const std::string &from, const std::string &to, const std::string &name) {
    std::ifstream in(AgentPath(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t changed = 0;
    // The search resumes behind the replacement, so it ends even if `to` contains `from`. Callers
    // pass texts of equal length, because any other length would shift what follows and break the
    // offsets stored in the file.
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size())) {
        bytes.replace(at, from.size(), to);
        ++changed;
    }
    // If the text were not found, the copy would equal the original and the test using it would
    // prove nothing.
    EXPECT_GT(changed, 0u) << "no '" << from << "' in the library";
    // The process id keeps test runs going on at the same time from overwriting each other's copy.
    std::string path = testing::TempDir() + "tolvarin-" + name + "-" + std::to_string(getpid()) + ".so";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // anyone loads it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(Loader, RunsTheBytesOfTheFile) {
    std::string path = CopyWith("starting simple agent", "starting simple agenT", "changed-message");
    AgentLibrary changed = OpenAgentLibrary(path);
    ASSERT_NE(changed.on_load, nullptr) << changed.error;
    FakeVm fake({});
    Captured captured;
    jint result = changed.on_load(fake.vm(), nullptr, nullptr);
    // Ends the capture before the checks, so that their failure messages go to the real output.
    captured.Finish();
    // The library stays mapped after its name is removed, so nothing is left behind in the
    // temporary directory.
    unlink(path.c_str());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(captured.out(), "starting simple agenT\nnative prefix is set to zorvek_lumtrax_\n");
}

// The length of 7 keeps the terminating zero in the search text, so a longer name that merely
// begins with fflush is left alone.
TEST(Loader, RefusesAnImportItCannotBindNamingIt) {
    // fflush is imported under this name (ELF) or _fflush (Mach-O); the copy
    // imports a function that no C library has.
    std::string path = CopyWith(std::string("fflush\0", 7), std::string("fflusx\0", 7), "unknown-import");
    AgentLibrary changed = OpenAgentLibrary(path);
    unlink(path.c_str());
    EXPECT_EQ(changed.on_load, nullptr);
    // Looks for the changed name itself, since a load that failed for another reason would also
    // leave on_load null.
    EXPECT_NE(changed.error.find("fflusx"), std::string::npos) << changed.error;
}

TEST(Loader, RefusesAFileThatIsNoLibrary) {
    // Only some error text is required here, because each loader words its own.
    AgentLibrary none = OpenAgentLibrary(TOLVARIN_NOT_A_LIBRARY);
    EXPECT_EQ(none.on_load, nullptr);
    EXPECT_NE(none.error, "");
}

}  // namespace
