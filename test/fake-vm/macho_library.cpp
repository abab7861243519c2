// Loads an x86-64 Mach-O agent library into this x86-64 Linux process, as
// dyld would on a Mac: the same instruction set and calling convention, and
// libSystem's few functions and streams have exact counterparts in the C
// library here. LLVM's Object library reads the file.
//
// Every segment is mapped at its place with its own protections, after the
// rebase, bind and lazy-bind opcodes of LC_DYLD_INFO_ONLY are applied, so that
// nothing is left for dyld_stub_binder. An import without a counterpart here,
// or a file that is no x86-64 Mach-O dylib, fails the load, naming it.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

extern "C" void __stack_chk_fail(void);

#include <llvm/BinaryFormat/MachO.h>
#include <llvm/Object/MachO.h>
#include <llvm/Object/ObjectFile.h>
#include <llvm/Support/Error.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "library.h"

namespace {

using llvm::object::MachOObjectFile;

// Never called: every lazy binding is made at load time.
void StubBinderCalled() {
    fputs("dyld_stub_binder called: a lazy binding was left unresolved\n", stderr);
    abort();
}

// The stack protector's canary, which macOS keeps in a variable
// (___stack_chk_guard) and glibc in thread-local storage.
uintptr_t stack_guard = 0x00d15ea5e0ca11ed;

// libSystem's names (with the C prefix "_") and what they are here. stdout
// and stderr are FILE * variables on both systems: ___stdoutp gets the
// address of the variable stdout, as on macOS.
const std::map<std::string, const void *> &Counterparts() {
    static const std::map<std::string, const void *> counterparts = {
        {"_puts", reinterpret_cast<const void *>(&puts)},
        {"_fputs", reinterpret_cast<const void *>(&fputs)},
        {"_printf", reinterpret_cast<const void *>(&printf)},
        {"_fprintf", reinterpret_cast<const void *>(&fprintf)},
        {"_fwrite", reinterpret_cast<const void *>(&fwrite)},
        {"_fflush", reinterpret_cast<const void *>(&fflush)},
        {"_memset", reinterpret_cast<const void *>(&memset)},
        {"___stack_chk_fail", reinterpret_cast<const void *>(&__stack_chk_fail)},
        {"___stack_chk_guard", &stack_guard},
        {"___stdoutp", &stdout},
        {"___stderrp", &stderr},
        {"dyld_stub_binder", reinterpret_cast<const void *>(&StubBinderCalled)},
    };
    return counterparts;
}

struct Segment {
    std::string name;
    uint64_t address, size, file_offset, file_size;
    int protection;
};

std::string Message(llvm::Error error) { return llvm::toString(std::move(error)); }

int Protection(uint32_t vm_prot) {
    return (vm_prot & llvm::MachO::VM_PROT_READ ? PROT_READ : 0) |
           (vm_prot & llvm::MachO::VM_PROT_WRITE ? PROT_WRITE : 0) |
           (vm_prot & llvm::MachO::VM_PROT_EXECUTE ? PROT_EXEC : 0);
}

// Maps the file; returns an error text, or "" with `library` filled in.
std::string Map(const std::string &path, AgentLibrary *library) {
    auto binary = llvm::object::ObjectFile::createObjectFile(path);
    if (!binary) return path + ": " + Message(binary.takeError());
    auto *file = llvm::dyn_cast<MachOObjectFile>(binary->getBinary());
    if (file == nullptr || !file->is64Bit() ||
        file->getHeader64().cputype != llvm::MachO::CPU_TYPE_X86_64 ||
        file->getHeader64().filetype != llvm::MachO::MH_DYLIB)
        return path + ": not an x86-64 Mach-O dylib";
    const llvm::StringRef bytes = file->getData();

    std::vector<Segment> segments;
    bool dyld_info = false;
    for (const auto &command : file->load_commands()) {
        if (command.C.cmd == llvm::MachO::LC_SEGMENT_64) {
            auto segment = file->getSegment64LoadCommand(command);
            segments.push_back({std::string(segment.segname, strnlen(segment.segname, 16)), segment.vmaddr,
                                segment.vmsize, segment.fileoff, segment.filesize,
                                Protection(segment.initprot)});
        } else if (command.C.cmd == llvm::MachO::LC_DYLD_INFO_ONLY) {
            dyld_info = true;
        } else if (command.C.cmd == llvm::MachO::LC_DYLD_CHAINED_FIXUPS) {
            return path + ": chained fixups, which this loader does not apply";
        }
    }
    if (!dyld_info) return path + ": no LC_DYLD_INFO_ONLY";
    if (segments.empty()) return path + ": no segments";

    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    uint64_t low = UINT64_MAX, high = 0;
    for (const Segment &segment : segments) {
        if (segment.address % page != 0) return path + ": segment " + segment.name + " is not page-aligned";
        if (segment.file_offset + segment.file_size > bytes.size() || segment.file_size > segment.size)
            return path + ": segment " + segment.name + " lies outside the file";
        low = std::min(low, segment.address);
        high = std::max(high, segment.address + segment.size);
    }
    const size_t length = (high - low + page - 1) / page * page;
    void *memory = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return path + ": mmap failed";
    // Unmapped again unless the load succeeds.
    std::unique_ptr<void, std::function<void(void *)>> mapping(memory, [length](void *at) { munmap(at, length); });
    auto *base = static_cast<unsigned char *>(memory);
    const uint64_t slide = reinterpret_cast<uint64_t>(base) - low;
    for (const Segment &segment : segments) {
        memcpy(base + (segment.address - low), bytes.data() + segment.file_offset, segment.file_size);
    }
    auto slot = [&](uint64_t address) -> uint64_t * {
        return reinterpret_cast<uint64_t *>(base + (address - low));
    };

    llvm::Error error = llvm::Error::success();
    for (const auto &entry : file->rebaseTable(error)) {
        if (entry.typeName() != "pointer") return path + ": rebase of type " + entry.typeName().str();
        *slot(entry.address()) += slide;
    }
    if (error) return path + ": rebase table: " + Message(std::move(error));

    std::vector<std::string> missing;
    // Lazy bindings set no type: theirs is always a pointer.
    auto bind = [&](const llvm::object::MachOBindEntry &entry, bool lazy) -> std::string {
        if (!lazy && entry.typeName() != "pointer") return "bind of type " + entry.typeName().str();
        auto found = Counterparts().find(entry.symbolName().str());
        if (found == Counterparts().end()) {
            missing.push_back(entry.symbolName().str());
            return "";
        }
        *slot(entry.address()) = reinterpret_cast<uint64_t>(found->second) + static_cast<uint64_t>(entry.addend());
        return "";
    };
    for (const auto &entry : file->bindTable(error)) {
        std::string problem = bind(entry, false);
        if (!problem.empty()) return path + ": " + problem;
    }
    if (error) return path + ": bind table: " + Message(std::move(error));
    for (const auto &entry : file->lazyBindTable(error)) {
        std::string problem = bind(entry, true);
        if (!problem.empty()) return path + ": " + problem;
    }
    if (error) return path + ": lazy-bind table: " + Message(std::move(error));
    if (!missing.empty()) {
        std::sort(missing.begin(), missing.end());
        missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
        std::string names;
        for (const std::string &name : missing) names += " " + name;
        return path + ": imports that the loader has no counterpart for:" + names;
    }

    for (const Segment &segment : segments) {
        if (segment.size == 0) continue;
        uint64_t size = (segment.size + page - 1) / page * page;
        if (mprotect(base + (segment.address - low), size, segment.protection) != 0)
            return path + ": mprotect of " + segment.name + " failed";
    }

    // Export addresses count from the Mach header, at the start of __TEXT.
    auto text = std::find_if(segments.begin(), segments.end(), [](const Segment &s) { return s.name == "__TEXT"; });
    if (text == segments.end() || text->file_offset != 0) return path + ": no __TEXT segment at the file's start";
    unsigned char *header = base + (text->address - low);
    for (const auto &entry : file->exports(error)) {
        library->exports.push_back(entry.name().str());
        if (entry.name() == "_Agent_OnLoad")
            library->on_load = reinterpret_cast<OnLoad>(header + entry.address());
    }
    if (error) return path + ": export trie: " + Message(std::move(error));
    std::sort(library->exports.begin(), library->exports.end());
    if (library->on_load == nullptr) return path + ": no _Agent_OnLoad among the exports";
    mapping.release();  // stays mapped for the life of the process
    return "";
}

}  // namespace

AgentLibrary OpenAgentLibrary(const std::string &path) {
    AgentLibrary library;
    library.error = Map(path, &library);
    if (!library.error.empty()) library.on_load = nullptr;
    return library;
}
