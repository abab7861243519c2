// What the tests of live counts share (the report's room, the build-time
// room): the server fixture org.example.live.Live (wrapper/test/fixtures/live),
// which runs until told to stop and answers each command on standard output,
// its JMX client LiveJmx, run from outside it, and a report file polled
// until an interval's write shows what a test waits for.
#pragma once

#include <time.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tool_kit.h"

const std::string kLive = kFx + "/live.jar", kLiveModular = kFx + "/live-modular.jar";
const std::string kLiveClients = kFx + "/live-clients.jar";
const std::string kLiveMain = "org.example.live.Live";
// Its one native, as LiveJmx prints a row of the MBean's table, less its calls and time.
const std::string kLiveRow = "org.example.live.Live|id|(I)I|org.example.live.Live.id(int)|1|";

inline std::string Contents(const std::string &path) {
    std::ifstream file(path);
    return std::string{std::istreambuf_iterator<char>(file), {}};
}

// Asks the server for `calls` more calls and waits for its answer, which
// holds the total it made so far.
inline bool Calls(Process &server, int calls, long total) {
    const std::string n = std::to_string(calls);
    return server.Write("calls " + n + "\n") &&
           server.WaitForOutput(n + " calls, " + std::to_string(total) + " in all\n");
}

// LiveJmx on the server's VM, with this JDK's java: its operations in order.
inline Result Jmx(const std::string &java, const Process &server, const std::vector<std::string> &operations) {
    return RunToEnd(Concat({java, "-cp", kLiveClients, "LiveJmx", std::to_string(server.pid())}, operations));
}

// Reads `path` until its contents match `pattern`, as an interval's write
// makes them: false if they do not by the kit's deadline for `argv`, the
// command that writes it. A pause between reads, never a wait for time to
// pass instead of the write.
inline bool PollFile(const std::string &path, const std::regex &pattern, const std::vector<std::string> &argv) {
    const auto deadline = std::chrono::steady_clock::now() + Deadline(argv);
    while (!std::regex_search(Contents(path), pattern)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        const timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return true;
}

// A JSON report's one native of the server: its calls, and whether it was
// the report at exit ("ended"), as "ended=true calls=N"; "" where the file
// holds no such report.
inline std::string LiveJson(const std::string &path) {
    const std::string json = Contents(path);
    std::smatch ended, calls;
    if (!std::regex_search(json, ended, std::regex("\"ended\": (true|false)")) ||
        !std::regex_search(json, calls, std::regex("\"name\": \"id\", .*\"calls\": ([0-9]+), "))) {
        return "";
    }
    return "ended=" + ended[1].str() + " calls=" + calls[1].str();
}
