// The agent library as the fake-VM tests see it: its load entry and the names
// of all the symbols it exports. One implementation per way of loading it.
#pragma once

#include <jni.h>

#include <string>
#include <vector>

using OnLoad = jint(JNICALL *)(JavaVM *, char *, void *);

struct AgentLibrary {
    OnLoad on_load = nullptr;          // null when the library did not load
    std::vector<std::string> exports;  // sorted
    std::string error;                 // why it did not load
};

// Loads the library at `path`; it stays loaded for the life of the process.
AgentLibrary OpenAgentLibrary(const std::string &path);
