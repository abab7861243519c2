/*
 * Finds the Java VMs that tests can run on and builds the commands to start them. FindVms lists
 * the folders in kJvmRoot, follows their links, keeps those whose java has this program's ELF
 * machine number, and makes one Vm for each variant with a libjvm.so. It then appends the required
 * VMs it did not find, with present false, so that a test can report them instead of silently
 * losing them.
 */
#include "vms.h"

#include <ctype.h>
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <sstream>

namespace {

const char kJvmRoot[] = "/usr/lib/jvm";

#if defined(__x86_64__)
const unsigned kMachine = 62;  // EM_X86_64
#elif defined(__i386__)
const unsigned kMachine = 3;  // EM_386
#else
#error "unknown processor"
#endif

bool Exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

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
    // A file shorter than 20 bytes or without the ELF magic gives 0, which matches no kMachine.
    if (n != sizeof header || memcmp(header, "\177ELF", 4) != 0) return 0;
    // The field is two bytes at offset 18, low byte first: 62, 0 gives 62.
    return header[18] | header[19] << 8u;
}

// The name keeps only letters, digits and underscores, as GoogleTest wants: java-17-openjdk with
// server becomes java_17_openjdk_server.
Vm MakeVm(const std::string &home, const std::string &variant, bool present) {
    std::string name = home.substr(home.rfind('/') + 1) + "_" + variant;
    std::replace_if(name.begin(), name.end(), [](char c) { return !isalnum(c); }, '_');
    return {home, variant, present, name};
}

}  // namespace

std::vector<std::string> Vm::Java() const { return {home + "/bin/java", "-" + variant}; }

std::string Vm::Jcmd() const {
    return Exists(home + "/bin/jcmd") ? home + "/bin/jcmd" : TOLVARIN_JCMD;
}

void PrintTo(const Vm &vm, std::ostream *os) { *os << vm.home << " -" << vm.variant; }

std::vector<Vm> FindVms() {
    std::vector<std::string> homes;
    if (DIR *dir = opendir(kJvmRoot)) {
        while (dirent *entry = readdir(dir)) {
            if (entry->d_name[0] != '.') homes.push_back(std::string(kJvmRoot) + "/" + entry->d_name);
        }
        closedir(dir);
    }
    // readdir promises no order; sorting keeps the order of the tests stable.
    std::sort(homes.begin(), homes.end());
    std::set<std::string> seen;
    std::vector<Vm> vms;
    for (const std::string &home : homes) {
        std::string real = RealPath(home);
        // Skips dangling links, and a second link to a folder already taken.
        if (real.empty() || !seen.insert(real).second) continue;
        if (ElfMachine(RealPath(real + "/bin/java")) != kMachine) continue;
        for (const char *variant : {"server", "client", "zero"}) {
            if (Exists(real + "/lib/" + variant + "/libjvm.so")) vms.push_back(MakeVm(real, variant, true));
        }
    }
    std::istringstream required(TOLVARIN_REQUIRED_VMS);
    for (std::string item; std::getline(required, item, ';');) {
        size_t slash = item.rfind('/');
        // An item is folder/variant, split at its last slash.
        Vm vm = MakeVm(std::string(kJvmRoot) + "/" + item.substr(0, slash), item.substr(slash + 1), false);
        // Found VMs are named after their resolved folder, so an item must give that name, not a
        // link's.
        bool found = std::any_of(vms.begin(), vms.end(), [&](const Vm &v) { return v.name == vm.name; });
        if (!found) vms.push_back(vm);
    }
    return vms;
}

// Only the exact value "true" counts; unset or "1" does not.
bool UnderCi() {
    const char *ci = getenv("CI");
    return ci != nullptr && strcmp(ci, "true") == 0;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
