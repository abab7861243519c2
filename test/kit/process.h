// A child process with its standard output and standard error kept apart.
#pragma once

#include <sys/types.h>

#include <chrono>

#include <string>
#include <vector>

struct Result {
    std::string out;
    std::string err;
    int status = -1;  // exit code, or 128 + signal number
};

class Process {
public:
    // Starts argv[0] (searched on PATH) with the environment of this process
    // less the variables that make a JVM print "Picked up ..." lines. The
    // child is killed if it has not ended by its Deadline(argv) after this.
    explicit Process(const std::vector<std::string> &argv);
    ~Process();
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    pid_t pid() const { return pid_; }
    // Reads until standard output holds `text`; false if the process ended first.
    bool WaitForOutput(const std::string &text);
    // The same for standard error.
    bool WaitForError(const std::string &text);
    // Writes `text` to its standard input; false if it cannot be (closed, or the child is gone).
    bool Write(const std::string &text);
    void CloseInput();
    // Reads both streams to their end, its input left open: for a child
    // stopped by a signal, which must not see its input end first.
    void WaitForEnd();
    // Closes standard input, reads both streams to their end and reaps the process.
    Result Finish();

private:
    // One poll over the open output pipes, until the deadline; false when
    // both are closed.
    bool ReadSome();
    bool WaitFor(const std::string &text, const std::string &in);
    void Kill();

    std::chrono::seconds allowed_;
    std::chrono::steady_clock::time_point deadline_;
    bool timed_out_ = false;
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    Result result_;
};

// How long the kit lets a command run before it kills it: the one place that
// sets how long any test waits. 120 s for a VM on this machine, more where
// the same work is slower here and a slow machine must make a test slower,
// never red: under the VMs' emulator, on the Zero interpreter, with a Flight
// Recorder recording, on a machine with few processors. A real hang still
// ends, with what the child wrote.
std::chrono::seconds Deadline(const std::vector<std::string> &argv);

// Runs a command to its end, with standard input at end of file.
Result RunToEnd(const std::vector<std::string> &argv);
