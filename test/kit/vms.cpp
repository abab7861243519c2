#include "vms.h"

#include <ctype.h>
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "kit_config.h"
#include "process.h"

const std::string kVmRoot = TOLVARIN_VM_ROOT;
const std::string kJvmRoot = kVmRoot + "/usr/lib/jvm";

namespace {

// The ELF machine of the build's target, from the platform file.
const unsigned kMachine = TOLVARIN_ELF_MACHINE;

bool Exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// The feature release of the Java in `home`, from its release file
// (JAVA_VERSION="17.0.21" or, before Java 9, "1.8.0_412"), or 0.
int JavaRelease(const std::string &home) {
    std::ifstream release(home + "/release");
    const std::string key = "JAVA_VERSION=\"";
    for (std::string line; std::getline(release, line);) {
        if (line.compare(0, key.size(), key) != 0) continue;
        const char *version = line.c_str() + key.size();
        int major = atoi(version);
        if (major == 1 && strncmp(version, "1.", 2) == 0) major = atoi(version + 2);
        return major;
    }
    return 0;
}

// The entries of a folder (but those whose names start with a dot), as paths, sorted.
std::vector<std::string> Entries(const std::string &folder) {
    std::vector<std::string> entries;
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *entry = readdir(dir)) {
            if (entry->d_name[0] != '.') entries.push_back(folder + "/" + entry->d_name);
        }
        closedir(dir);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

Vm MakeVm(const std::string &home, const std::string &variant, int release, const std::string &absent,
          const std::string &prefix = "", const std::string &launcher = "") {
    std::string name = prefix + home.substr(home.rfind('/') + 1) + "_" + variant;
    std::replace_if(name.begin(), name.end(), [](char c) { return !isalnum(c); }, '_');
    return {home, variant, absent, false, name, launcher, release};
}

// The VMs of a root: each home of the `oldest` release or later under its
// usr/lib/jvm, each variant; all required. A native root's run natively,
// each through its bin/java-<N>; another's under the emulator, with the root
// as qemu's -L. A root not made is one required VM, absent.
void AddRoot(const std::string &root, bool native, int oldest, std::vector<Vm> &vms) {
    const std::string prefix = root.substr(root.rfind('/') + 1) + "_";
    if (!Exists(root + "/.complete")) {
        Vm vm = MakeVm(root + "/usr/lib/jvm", "server", 0, "no private root " + root + " (scripts/setup.sh makes it)",
                       prefix);
        vm.required = true;
        vms.push_back(vm);
        return;
    }
    for (const std::string &home : Entries(root + "/usr/lib/jvm")) {
        // A Java 8 JRE has no release file, and its VMs under jre/lib/<arch>.
        const std::string name = home.substr(home.rfind('/') + 1);
        int release = JavaRelease(home);
        if (release == 0) release = atoi(name.c_str() + name.find('-') + 1);
        const std::string launcher = native ? root + "/bin/java-" + std::to_string(release) : "";
        if (release < oldest || RealPath(home) != home || (native && !Exists(launcher))) continue;
        if (!native && ElfMachine(home + "/bin/java") != kMachine) continue;
        const std::string arch = name.substr(name.rfind('-') + 1);
        for (const char *variant : {"server", "client", "zero"}) {
            if (!Exists(home + "/lib/" + variant + "/libjvm.so") &&
                !Exists(home + "/jre/lib/" + arch + "/" + variant + "/libjvm.so")) continue;
            Vm vm = MakeVm(home, variant, release, "", prefix, launcher);
            vm.required = true;
            if (!native) vm.root = root;
            vms.push_back(vm);
        }
    }
}

}  // namespace

bool RunsRecordings(const Vm &vm) {
    if (!vm.UnderEmulator()) return true;
    static const int oldest = [] {
        int release = 0;
        for (const Vm &found : FindVms()) {
            if (found.absent.empty() && found.UnderEmulator() && (release == 0 || found.release < release))
                release = found.release;
        }
        return release;
    }();
    return vm.release == oldest;
}

std::string RealPath(const std::string &path) {
    char *real = realpath(path.c_str(), nullptr);
    std::string result = real ? real : "";
    free(real);
    return result;
}

unsigned ElfMachine(const std::string &path) {
    unsigned char header[20] = {};
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) return 0;
    size_t n = fread(header, 1, sizeof header, file);
    fclose(file);
    if (n != sizeof header || memcmp(header, "\177ELF", 4) != 0) return 0;
    const bool big_endian = header[5] == 2;  // EI_DATA: ELFDATA2MSB
    return big_endian ? (header[18] << 8u | header[19]) : (header[18] | header[19] << 8u);
}

// How the VMs run here: directly, or under an emulator (TOLVARIN_VM_EMULATOR,
// e.g. "qemu-aarch64;-L;/"), with `root` as its -L when there is one.
static std::vector<std::string> Emulated(const std::string &program, const std::string &root = "") {
    std::vector<std::string> command;
    std::istringstream emulator(TOLVARIN_VM_EMULATOR);
    for (std::string item; std::getline(emulator, item, ';');) {
        if (!root.empty() && command.size() == 1) break;
        command.push_back(item);
    }
    if (!root.empty()) command.insert(command.end(), {"-L", root});
    command.push_back(program);
    return command;
}

std::vector<std::string> Vm::Java() const {
    std::vector<std::string> java =
        Concat(launcher.empty() ? Emulated(home + "/bin/java", root) : std::vector<std::string>{launcher},
               {"-" + variant});
    // Under the emulator, the server VM with C1 alone: every run is shorter,
    // and nothing the tests assert depends on C2.
    if (UnderEmulator() && variant == "server") java.push_back("-XX:TieredStopAtLevel=1");
    // No hsperfdata file: its name is the process id, and when ids wrap
    // around in a long run a VM may find its file still locked by another
    // process and say so on standard output, which the tests compare.
    // Attaching (jcmd PID) does not need it.
    java.push_back("-XX:-UsePerfData");
    return java;
}

std::vector<std::string> Vm::Jcmd() const {
    // The build JDK's jcmd attaches to an emulated VM as well.
    std::vector<std::string> jcmd =
        Exists(home + "/bin/jcmd") ? Emulated(home + "/bin/jcmd", root) : std::vector<std::string>{TOLVARIN_JCMD};
    // jcmd gives up attaching after 10 s of its own; a VM under the emulator
    // on a busy machine can take longer to answer. Half of jcmd's deadline:
    // a VM that never answers is still jcmd's own error, not a kill.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline(jcmd)) / 2;
    jcmd.push_back("-J-Dsun.tools.attach.attachTimeout=" + std::to_string(wait.count()));
    return jcmd;
}

bool Vm::UnderEmulator() const { return launcher.empty() && TOLVARIN_VM_EMULATOR[0] != '\0'; }

void PrintTo(const Vm &vm, std::ostream *os) { *os << vm.home << " -" << vm.variant; }

std::vector<Vm> FindVms(const std::string &root, int oldest) {
    std::set<std::string> seen;
    std::vector<Vm> vms;
    for (const std::string &home : Entries(root)) {
        std::string real = RealPath(home);
        if (real.empty() || !seen.insert(real).second) continue;
        if (ElfMachine(RealPath(real + "/bin/java")) != kMachine) continue;
        int release = JavaRelease(real);
        std::string absent;
        if (release < oldest) {
            absent = (release == 0 ? std::string("no JAVA_VERSION in its release file")
                                   : "Java " + std::to_string(release)) +
                     ": the fixtures are built for Java " + std::to_string(oldest) + " and later";
        }
        for (const char *variant : {"server", "client", "zero"}) {
            if (Exists(real + "/lib/" + variant + "/libjvm.so")) vms.push_back(MakeVm(real, variant, release, absent));
        }
    }
    if (root == kJvmRoot) {
        std::istringstream natives(TOLVARIN_NATIVE_VM_ROOTS);
        for (std::string item; std::getline(natives, item, ';');) AddRoot(item, true, oldest, vms);
        std::istringstream foreign(TOLVARIN_FOREIGN_VM_ROOTS);
        for (std::string item; std::getline(foreign, item, ';');) AddRoot(item, false, oldest, vms);
    }
    std::istringstream required(root == kJvmRoot ? TOLVARIN_REQUIRED_VMS : "");
    for (std::string item; std::getline(required, item, ';');) {
        size_t slash = item.rfind('/');
        const std::string home = std::string(kJvmRoot) + "/" + item.substr(0, slash);
        Vm vm = MakeVm(home, item.substr(slash + 1), JavaRelease(home), "not on this machine");
        auto found = std::find_if(vms.begin(), vms.end(), [&](const Vm &v) { return v.name == vm.name; });
        if (found == vms.end()) found = vms.insert(vms.end(), vm);
        found->required = true;
    }
    return vms;
}

bool UnderCi() {
    const char *ci = getenv("CI");
    return ci != nullptr && strcmp(ci, "true") == 0;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
