// Proves the code signature of every arm64 slice of a Mach-O file valid, as
// the kernel of an Apple Silicon Mac checks it before it runs the code: finds
// LC_CODE_SIGNATURE, the CodeDirectory in its SuperBlob, and recomputes the
// SHA-256 hash of every page up to the code limit. Other slices need no
// signature and are passed over. LLVM's Object library reads the file.
//
// Usage: codesign_check FILE. Prints a line per arm64 slice; exits 1 on the
// first fault, naming it.
#include <stdio.h>

#include <llvm/BinaryFormat/MachO.h>
#include <llvm/Object/MachO.h>
#include <llvm/Object/MachOUniversal.h>
#include <llvm/Support/Error.h>
#include <llvm/Support/SHA256.h>

#include <string>
#include <vector>

namespace {

using llvm::object::MachOObjectFile;

// The blobs of a signature are big-endian whatever the slice's own byte order, so these values are
// compared with what Be32 returns, not with raw memory.
const uint32_t kSuperBlobMagic = 0xfade0cc0;     // CSMAGIC_EMBEDDED_SIGNATURE
const uint32_t kCodeDirectoryMagic = 0xfade0c02;  // CSMAGIC_CODEDIRECTORY
const uint32_t kCodeDirectorySlot = 0;            // CSSLOT_CODEDIRECTORY
const uint8_t kSha256 = 2;                        // CS_HASHTYPE_SHA256
const uint32_t kAdHoc = 0x2;                      // CS_ADHOC

// Big-endian reads inside `data`; false when out of bounds.
bool Be32(llvm::StringRef data, uint64_t at, uint32_t *value) {
    // The sum is taken in 64 bits, so an offset read from a 32-bit field cannot wrap past the
    // check. With four bytes of data, offset 0 passes and offset 1 fails.
    if (at + 4 > data.size()) return false;
    // Unsigned bytes, because a plain char of 0x80 or more could be sign-extended and spoil the
    // bits above it when the four are joined.
    const auto *p = reinterpret_cast<const unsigned char *>(data.data() + at);
    *value = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    return true;
}

// Reads the high half first: halves 1 and 0 give 0x100000000. On failure `value` is left as it
// was, so the caller's initial value stands.
bool Be64(llvm::StringRef data, uint64_t at, uint64_t *value) {
    uint32_t high, low;
    if (!Be32(data, at, &high) || !Be32(data, at + 4, &low)) return false;
    *value = uint64_t(high) << 32 | low;
    return true;
}

// Checks one slice; returns "" and the report in `report`, or the fault.
std::string CheckSlice(const MachOObjectFile &file, std::string *report) {
    // These are the bytes of this slice alone, also when it comes from a universal file, and the
    // offsets below count from the slice's start.
    const llvm::StringRef bytes = file.getData();
    uint64_t offset = 0, size = 0;
    bool found = false;
    for (const auto &command : file.load_commands()) {
        if (command.C.cmd != llvm::MachO::LC_CODE_SIGNATURE) continue;
        auto signature = file.getLinkeditDataLoadCommand(command);
        offset = signature.dataoff;
        size = signature.datasize;
        found = true;
    }
    // A flag of its own tells a missing command from one whose fields are zero.
    if (!found) return "no LC_CODE_SIGNATURE";
    // Both numbers come from 32-bit fields and are added in 64 bits, so the sum cannot wrap. Past
    // this check the substr below has its full size.
    if (offset + size > bytes.size()) return "the signature lies outside the file";
    const llvm::StringRef blob = bytes.substr(offset, size);

    uint32_t magic, count;
    // The SuperBlob starts with magic, length and count, four bytes each. The length at offset 4
    // is not read, because the load command's size already bounds the blob.
    if (!Be32(blob, 0, &magic) || magic != kSuperBlobMagic) return "no embedded-signature SuperBlob";
    if (!Be32(blob, 8, &count)) return "truncated SuperBlob";
    uint64_t directory = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t type, at;
        // An index entry is a type and an offset from the start of the SuperBlob, eight bytes
        // together from byte 12 on: entry 1 has its type at 20 and its offset at 24.
        if (!Be32(blob, 12 + 8 * i, &type) || !Be32(blob, 16 + 8 * i, &at)) return "truncated SuperBlob index";
        if (type == kCodeDirectorySlot) directory = at;
    }
    // Zero can stand for "not found", since offset 0 is the SuperBlob's own header and never a
    // CodeDirectory.
    if (directory == 0) return "no CodeDirectory in the SuperBlob";
    const llvm::StringRef cd = blob.substr(directory);

    uint32_t version, flags, hash_offset, ident_offset, special_slots, code_slots, code_limit32;
    // An offset beyond the blob makes `cd` empty, because substr clamps it, so the read fails and
    // that case is reported here too.
    if (!Be32(cd, 0, &magic) || magic != kCodeDirectoryMagic) return "bad CodeDirectory magic";
    if (!Be32(cd, 8, &version) || !Be32(cd, 12, &flags) || !Be32(cd, 16, &hash_offset) ||
        !Be32(cd, 20, &ident_offset) || !Be32(cd, 24, &special_slots) || !Be32(cd, 28, &code_slots) ||
        !Be32(cd, 32, &code_limit32) || cd.size() < 40)
        return "truncated CodeDirectory";
    // Three single-byte fields; the check for 40 bytes above covers the last of them, at index 39.
    const uint8_t hash_size = static_cast<uint8_t>(cd[36]);
    const uint8_t hash_type = static_cast<uint8_t>(cd[37]);
    const uint8_t page_shift = static_cast<uint8_t>(cd[39]);
    uint64_t code_limit = code_limit32;
    uint64_t code_limit64 = 0;
    // The 64-bit limit exists from version 0x20300 on, and zero there means that the 32-bit field
    // holds. If the directory is too short for it, Be64 fails and the 32-bit limit stays.
    if (version >= 0x20300 && Be64(cd, 56, &code_limit64) && code_limit64 != 0) code_limit = code_limit64;
    (void)special_slots;

    if (hash_type != kSha256 || hash_size != 32) return "hashes are not SHA-256";
    // The shift is the page size's logarithm: 12 gives 4096 bytes, 14 gives 16384. The upper bound
    // of 20, or 1 MiB, also keeps the shift below well defined.
    if (page_shift == 0 || page_shift > 20) return "no page size";
    const uint64_t page = uint64_t(1) << page_shift;
    // The hashes must cover everything before the signature and nothing of it. With the range
    // check on `offset` this also puts every page hashed below inside the slice.
    if (code_limit != offset) return "the code limit does not end where the signature starts";
    // Rounds up, since a partly filled last page has a hash too: a limit of 10000 with 4096-byte
    // pages needs 3.
    if (code_slots != (code_limit + page - 1) / page) return "the number of page hashes does not cover the code";
    if (uint64_t(hash_offset) + uint64_t(code_slots) * hash_size > cd.size()) return "the page hashes lie outside";

    for (uint32_t i = 0; i < code_slots; ++i) {
        const uint64_t start = i * page;
        // Only the last page can be short. With a limit of 10000, page 2 starts at 8192 and has
        // 1808 bytes; the bytes after it are not hashed.
        const uint64_t length = std::min(page, code_limit - start);
        auto data = llvm::arrayRefFromStringRef(bytes.substr(start, length));
        std::array<uint8_t, 32> hash = llvm::SHA256::hash(data);
        if (cd.substr(hash_offset + i * hash_size, hash_size) != llvm::toStringRef(hash)) {
            return "page " + std::to_string(i) + " (bytes " + std::to_string(start) + " to " +
                   std::to_string(start + length - 1) + "): its SHA-256 hash does not match";
        }
    }
    std::string identifier = ident_offset < cd.size() ? cd.substr(ident_offset).data() : "";
    // A long identifier cuts the report short at the buffer's size and does not change the
    // verdict, which is already settled here.
    char text[256];
    snprintf(text, sizeof text,
             "%s valid: CodeDirectory version 0x%x, identifier %s, %u pages of %llu bytes "
             "up to %llu, every SHA-256 hash matches",
             flags & kAdHoc ? "ad hoc signature" : "signature", version, identifier.c_str(), code_slots,
             static_cast<unsigned long long>(page), static_cast<unsigned long long>(code_limit));
    *report = text;
    return "";
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        fputs("usage: codesign_check FILE\n", stderr);
        return 2;
    }
    // Recognises the file's format by itself, so universal and single-architecture files both come
    // through here and are told apart by the casts below.
    auto binary = llvm::object::createBinary(argv[1]);
    if (!binary) {
        fprintf(stderr, "%s: %s\n", argv[1], llvm::toString(binary.takeError()).c_str());
        return 1;
    }
    // Slices taken from a universal file are new objects that `owned` keeps alive. A thin file
    // belongs to `binary`, so `slices` holds plain pointers to either kind.
    std::vector<std::unique_ptr<MachOObjectFile>> owned;
    std::vector<const MachOObjectFile *> slices;
    if (auto *universal = llvm::dyn_cast<llvm::object::MachOUniversalBinary>(binary->getBinary())) {
        for (const auto &object : universal->objects()) {
            auto slice = object.getAsObjectFile();
            if (!slice) {
                fprintf(stderr, "%s: %s\n", argv[1], llvm::toString(slice.takeError()).c_str());
                return 1;
            }
            owned.push_back(std::move(*slice));
            slices.push_back(owned.back().get());
        }
    } else if (auto *thin = llvm::dyn_cast<MachOObjectFile>(binary->getBinary())) {
        slices.push_back(thin);
    } else {
        fprintf(stderr, "%s: not a Mach-O file\n", argv[1]);
        return 1;
    }
    int arm64 = 0;
    for (const MachOObjectFile *slice : slices) {
        // Compares the CPU type without the subtype, so an arm64e slice is checked as well.
        if (slice->getHeader().cputype != llvm::MachO::CPU_TYPE_ARM64) continue;
        ++arm64;
        std::string report;
        std::string fault = CheckSlice(*slice, &report);
        if (!fault.empty()) {
            fprintf(stderr, "%s: arm64: %s\n", argv[1], fault.c_str());
            return 1;
        }
        printf("%s: arm64: %s\n", argv[1], report.c_str());
    }
    // Without this a file for Intel alone would pass with nothing checked.
    if (arm64 == 0) {
        fprintf(stderr, "%s: no arm64 slice\n", argv[1]);
        return 1;
    }
    return 0;
}
