/*
 * Runs a child program with pipes on its three standard streams and gathers what it prints. The
 * constructor forks and execs; ReadSome moves output from both pipes into result_, and
 * WaitForOutput and Finish loop over it. Finish closes the input, drains the output, then reaps
 * the child and sets pid_ to -1, which tells the destructor that there is nothing left to kill.
 */
#include "process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace {

// A test whose child hangs fails instead of hanging the suite.
constexpr int kTimeoutMs = 120 * 1000;

// Close-on-exec drops the child's spare pipe ends; if it kept in[1], it would never see the end of
// its input. The dup2 copies stay open.
void Pipe(int fds[2]) {
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
}

}  // namespace

Process::Process(const std::vector<std::string> &argv) {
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
    // While the parent held a write end, reading the output would never reach its end.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
}

Process::~Process() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        Finish();
    }
}

bool Process::ReadSome(int timeout_ms) {
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    std::string *sinks[2] = {&result_.out, &result_.err};
    if (out_ < 0 && err_ < 0) return false;
    // poll ignores a negative descriptor, so a closed stream is left out. The time-out limits one
    // silent wait, not the whole run.
    int ready = poll(fds, 2, timeout_ms);
    if (ready < 0 && errno == EINTR) return true;
    if (ready <= 0) {
        kill(pid_, SIGKILL);
        result_.err += "\n[test: child killed after time-out]\n";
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

bool Process::WaitForOutput(const std::string &text) {
    while (result_.out.find(text) == std::string::npos) {
        if (!ReadSome(kTimeoutMs)) return false;
    }
    return true;
}

void Process::CloseInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
}

Result Process::Finish() {
    CloseInput();
    // Drain before waitpid: a child blocked on a full pipe would never exit.
    while (ReadSome(kTimeoutMs)) {
    }
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    // A child killed by SIGKILL (9) gives 137; a failed exec gives 127.
    result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result_;
}

Result RunToEnd(const std::vector<std::string> &argv) {
    Process process(argv);
    return process.Finish();
}
