#include "process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

#include "kit_config.h"

namespace {

// A child that is not done by its deadline is killed: the test fails
// instead of hanging the suite. What a VM run needs at most on this machine
// when it is idle, many times over.
constexpr auto kBaseDeadline = std::chrono::seconds(120);

// The processors this process may run on (its affinity: taskset, a
// container's CPU set), not those the machine has.
int Processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

bool UnderTheEmulator(const std::vector<std::string> &argv) {
    std::istringstream emulator(TOLVARIN_VM_EMULATOR);
    std::string program;
    std::getline(emulator, program, ';');
    return !program.empty() && !argv.empty() && argv[0] == program;
}

// Whether an argument is `option`, or starts with it and `more` follows.
bool Has(const std::vector<std::string> &argv, const std::string &option, bool more = false) {
    for (const std::string &arg : argv) {
        if (more ? arg.compare(0, option.size(), option) == 0 : arg == option) return true;
    }
    return false;
}

void Pipe(int fds[2]) {
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    for (int i = 0; i < 2; ++i) {
        if (fcntl(fds[i], F_SETFD, FD_CLOEXEC) != 0) throw std::runtime_error("fcntl failed");
    }
}

}  // namespace

std::chrono::seconds Deadline(const std::vector<std::string> &argv) {
    // Each factor is what that condition was seen to cost, with room to
    // spare: qemu translates every instruction, Zero interprets every
    // bytecode, a recording doubles a VM's start and exit, and on fewer than
    // four processors the tests that run at once share them with the VMs'
    // own compiler and collector threads (and with whatever else runs).
    int factor = 1;
    if (UnderTheEmulator(argv)) factor *= 4;
    if (Has(argv, "-zero")) factor *= 2;
    if (Has(argv, "-XX:StartFlightRecording", true)) factor *= 2;
    if (Processors() < 4) factor *= 2;
    return kBaseDeadline * factor;
}

Process::Process(const std::vector<std::string> &argv)
    : allowed_(Deadline(argv)), deadline_(std::chrono::steady_clock::now() + allowed_) {
    int in[2], out[2], err[2];
    Pipe(in);
    Pipe(out);
    Pipe(err);
    std::vector<char *> args;
    for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (const char *name : {"JAVA_TOOL_OPTIONS", "_JAVA_OPTIONS", "JDK_JAVA_OPTIONS"})
            unsetenv(name);
        execvp(args[0], args.data());
        dprintf(2, "cannot run %s\n", args[0]);
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
}

Process::~Process() {
    if (pid_ > 0) {
        Kill();
        Finish();
    }
}

void Process::Kill() {
    // Never kill(0) or kill(-1): that would hit this process group or every process.
    if (pid_ > 0) kill(pid_, SIGKILL);
}

bool Process::ReadSome() {
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    std::string *sinks[2] = {&result_.out, &result_.err};
    if (out_ < 0 && err_ < 0) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ -
                                                                      std::chrono::steady_clock::now());
    int ready = left.count() > 0 ? poll(fds, 2, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) return true;
    if (ready <= 0 && !timed_out_) {
        Kill();
        timed_out_ = true;
        result_.err += "\n[test: child killed after " + std::to_string(allowed_.count()) + " s]\n";
    }
    if (ready <= 0) {
        // Killed: read what is left, unless something else holds the pipes open.
        ready = poll(fds, 2, 5000);
        if (ready < 0) return errno == EINTR;
        if (ready == 0) {
            for (int *fd : {&out_, &err_}) {
                if (*fd >= 0) close(*fd);
                *fd = -1;
            }
            return false;
        }
    }
    for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[4096];
        ssize_t n = read(fds[i].fd, buf, sizeof buf);
        if (n > 0) {
            sinks[i]->append(buf, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            close(fds[i].fd);
            (i == 0 ? out_ : err_) = -1;
        }
    }
    return out_ >= 0 || err_ >= 0;
}

bool Process::WaitFor(const std::string &text, const std::string &in) {
    while (in.find(text) == std::string::npos) {
        if (!ReadSome()) return false;
    }
    return true;
}

bool Process::WaitForOutput(const std::string &text) { return WaitFor(text, result_.out); }

bool Process::WaitForError(const std::string &text) { return WaitFor(text, result_.err); }

bool Process::Write(const std::string &text) {
    // A child that has closed its input would raise SIGPIPE here: ignored, the write fails instead.
    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    size_t done = 0;
    while (in_ >= 0 && done < text.size()) {
        ssize_t n = write(in_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    sigaction(SIGPIPE, &old, nullptr);
    return done == text.size();
}

void Process::CloseInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
}

void Process::WaitForEnd() {
    while (ReadSome()) {
    }
}

Result Process::Finish() {
    CloseInput();
    while (ReadSome()) {
    }
    int status = 0;
    while (pid_ > 0 && waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result_;
}

Result RunToEnd(const std::vector<std::string> &argv) {
    Process process(argv);
    return process.Finish();
}
