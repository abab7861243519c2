// Loads an ELF agent library with dlopen, and lists its exports from the
// file's dynamic symbol table: every defined global or weak symbol of default
// or protected visibility.
#include <dlfcn.h>
#include <elf.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "library.h"

namespace {

// ELF32_ST_BIND and ELF64_ST_BIND are the same, and so are the visibilities.
template <typename Ehdr, typename Shdr, typename Sym>
bool DynamicExports(const std::string &file, std::vector<std::string> *names) {
    // Everything read from the file is bounds-checked first, starting with the header itself.
    if (file.size() < sizeof(Ehdr)) return false;
    Ehdr header;
    // Copied out rather than cast in place, because the string's bytes need not be aligned for the
    // structure.
    memcpy(&header, file.data(), sizeof header);
    // The entry size must equal sizeof(Shdr), since the whole table is copied into a vector of
    // that type in one go.
    if (header.e_shoff == 0 || header.e_shentsize != sizeof(Shdr) ||
        header.e_shoff + header.e_shnum * sizeof(Shdr) > file.size())
        return false;
    std::vector<Shdr> sections(header.e_shnum);
    memcpy(sections.data(), file.data() + header.e_shoff, header.e_shnum * sizeof(Shdr));
    for (const Shdr &section : sections) {
        // For a dynamic symbol table sh_link is the index of the string table that holds its
        // names. The first such table decides the result.
        if (section.sh_type != SHT_DYNSYM || section.sh_link >= sections.size()) continue;
        const Shdr &strings = sections[section.sh_link];
        if (section.sh_offset + section.sh_size > file.size() ||
            strings.sh_offset + strings.sh_size > file.size())
            return false;
        for (size_t at = 0; at + sizeof(Sym) <= section.sh_size; at += sizeof(Sym)) {
            Sym symbol;
            memcpy(&symbol, file.data() + section.sh_offset + at, sizeof symbol);
            unsigned bind = ELF64_ST_BIND(symbol.st_info);
            unsigned visibility = ELF64_ST_VISIBILITY(symbol.st_other);
            // An undefined symbol is an import, not an export.
            if (symbol.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK) ||
                (visibility != STV_DEFAULT && visibility != STV_PROTECTED) ||
                symbol.st_name >= strings.sh_size)
                continue;
            // The name runs to its terminating zero. c_str() puts one after the file's last byte,
            // so even an unterminated table ends there.
            names->push_back(file.c_str() + strings.sh_offset + symbol.st_name);
        }
        return true;
    }
    return false;
}

}  // namespace

AgentLibrary OpenAgentLibrary(const std::string &path) {
    AgentLibrary library;
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty, and so fails the checks below.
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Any class byte but ELFCLASS64 takes the 32-bit reader; its answer counts only if the ELF
    // magic matches below.
    bool listed = file.size() > EI_CLASS && file[EI_CLASS] == ELFCLASS64
                      ? DynamicExports<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(file, &library.exports)
                      : DynamicExports<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(file, &library.exports);
    if (file.compare(0, SELFMAG, ELFMAG) != 0 || !listed) {
        library.error = path + ": not an ELF shared object with a dynamic symbol table";
        return library;
    }
    std::sort(library.exports.begin(), library.exports.end());
    // RTLD_NOW binds every import here, so an unknown one fails the load with its name in
    // dlerror() instead of stopping the process at the first call.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        library.error = dlerror();
        return library;
    }
    library.on_load = reinterpret_cast<OnLoad>(dlsym(handle, "Agent_OnLoad"));
    if (library.on_load == nullptr) library.error = path + ": no Agent_OnLoad";
    return library;
}
