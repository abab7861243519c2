// The Java VMs on this machine that a build of the agent can be loaded into.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

struct Vm {
    std::string home;     // the JDK or JRE folder
    std::string variant;  // server, client or zero
    bool present;         // false: required by the build, but not on this machine
    std::string name;     // for test names

    // The java command with the option that selects the variant.
    std::vector<std::string> Java() const;
    // The VM's own jcmd, else the build JDK's.
    std::string Jcmd() const;
};

void PrintTo(const Vm &vm, std::ostream *os);

// Every VM under /usr/lib/jvm whose java matches this program's processor,
// with each of its variants, then the required VMs (TOLVARIN_REQUIRED_VMS)
// that are missing, marked absent.
std::vector<Vm> FindVms();

bool UnderCi();

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string> &b);

// Skips a test on an absent VM; under CI (CI=true) fails it instead.
#define REQUIRE_VM(vm)                                                                         \
    do {                                                                                       \
        if (!(vm).present) {                                                                   \
            if (UnderCi()) FAIL() << (vm).home << " -" << (vm).variant << " is required";      \
            GTEST_SKIP() << (vm).home << " -" << (vm).variant << " is not on this machine";    \
        }                                                                                      \
    } while (0)
