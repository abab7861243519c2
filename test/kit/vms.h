// The Java VMs on this machine that a build of the agent can be loaded into.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

struct Vm {
    std::string home;     // the JDK or JRE folder
    std::string variant;  // server, client or zero
    std::string absent;   // why the tests skip this VM; empty when they run it
    bool required;        // the build requires it: under CI, a skip fails
    std::string name;     // for test names
    std::string launcher; // a root's bin/java-<N>, which runs it natively on the root's C library; else empty
    int release = 0;      // its Java release, from its release file (0: unknown)
    std::string root;     // the private root it runs in under the emulator (qemu's -L), if any

    // The java command (under the VMs' emulator, if any) with the option
    // that selects the variant.
    std::vector<std::string> Java() const;
    // The VM's own jcmd, else the build JDK's.
    std::vector<std::string> Jcmd() const;
    // Whether it runs under the emulator.
    bool UnderEmulator() const;
};

void PrintTo(const Vm &vm, std::ostream *os);

// The root of the target's VMs: empty for the host's own files, else a
// private root of that processor's packages (TOLVARIN_VM_ROOT), which the
// VMs' emulator takes as its -L.
extern const std::string kVmRoot;
// Where the VMs are: the root's usr/lib/jvm.
extern const std::string kJvmRoot;

// Every VM under kJvmRoot whose java matches the build's processor
// (TOLVARIN_ELF_MACHINE), with each of its variants, then those of the
// fixtures' release (`oldest`: 17 unless a test's fixtures are built for an
// older one) or later in the native roots (TOLVARIN_NATIVE_VM_ROOTS) and in
// the roots of later Debian releases run under the emulator
// (TOLVARIN_FOREIGN_VM_ROOTS), then
// the required VMs (TOLVARIN_REQUIRED_VMS, and a native root not made) that
// are missing. A VM older than the fixtures' Java release, or missing, is
// marked absent with the reason. Another folder (for the test of discovery
// itself) has no required VMs.
std::vector<Vm> FindVms(const std::string &root = kJvmRoot, int oldest = 17);

// Whether a VM runs the heaviest cases, those that record with the Flight
// Recorder: natively every VM does; under the emulator, one release per
// processor, the oldest that the build finds for it, so that a slow machine
// runs each case once per processor and the other releases prove the rest.
bool RunsRecordings(const Vm &vm);

// A path with its links followed, or "" where it does not resolve.
std::string RealPath(const std::string &path);

// The e_machine field of an ELF file, in the file's own byte order, or 0.
unsigned ElfMachine(const std::string &path);

bool UnderCi();

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string> &b);

// Skips a test on an absent VM, with the reason; under CI (CI=true) fails it
// instead when the build requires that VM.
#define REQUIRE_VM(vm)                                                                           \
    do {                                                                                         \
        if (!(vm).absent.empty()) {                                                              \
            if ((vm).required && UnderCi())                                                      \
                FAIL() << (vm).home << " -" << (vm).variant << " is required: " << (vm).absent;  \
            GTEST_SKIP() << (vm).home << " -" << (vm).variant << ": " << (vm).absent;            \
        }                                                                                        \
    } while (0)
