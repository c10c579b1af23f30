// SPDX-License-Identifier: MIT
#include "posix/build_identity.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "posix/posix_io.h"

namespace velmor {

namespace {

#if __SIZEOF_POINTER__ == 8
using FileHeader = Elf64_Ehdr;
using SectionHeader = Elf64_Shdr;
constexpr unsigned char kElfClass = ELFCLASS64;
#else
using FileHeader = Elf32_Ehdr;
using SectionHeader = Elf32_Shdr;
constexpr unsigned char kElfClass = ELFCLASS32;
#endif

// Exactly `size` bytes at `offset`, or false.
bool read_at(int fd, void* into, std::size_t size, off_t offset) {
    return offset >= 0 && pread_full(fd, into, size, static_cast<std::uint64_t>(offset)) ==
                              static_cast<ssize_t>(size);
}

// No identity is longer; a section that says more is not ours.
constexpr std::size_t kMaxIdentity = 256;

}  // namespace

std::optional<std::string> build_identity_of_file(const std::string& path) {
    const UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        return std::nullopt;
    }
    FileHeader header{};
    if (!read_at(file.get(), &header, sizeof header, 0) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != kElfClass || header.e_shentsize != sizeof(SectionHeader) ||
        header.e_shnum == 0 || header.e_shstrndx >= header.e_shnum) {
        return std::nullopt;
    }
    std::vector<SectionHeader> sections(header.e_shnum);
    if (!read_at(file.get(), sections.data(), sections.size() * sizeof(SectionHeader),
                 static_cast<off_t>(header.e_shoff))) {
        return std::nullopt;
    }
    const SectionHeader& names = sections[header.e_shstrndx];
    for (const SectionHeader& section : sections) {
        char name[kBuildIdentitySection.size() + 1] = {};
        if (section.sh_name >= names.sh_size || names.sh_size - section.sh_name < sizeof name ||
            !read_at(file.get(), name, sizeof name,
                     static_cast<off_t>(names.sh_offset + section.sh_name)) ||
            std::string_view(name, sizeof name) != std::string(kBuildIdentitySection) + '\0') {
            continue;
        }
        // The identity is stored with its ending NUL.
        if (section.sh_type != SHT_PROGBITS || section.sh_size == 0 ||
            section.sh_size > kMaxIdentity) {
            return std::nullopt;
        }
        std::string identity(section.sh_size, '\0');
        if (!read_at(file.get(), identity.data(), identity.size(),
                     static_cast<off_t>(section.sh_offset)) ||
            identity.back() != '\0') {
            return std::nullopt;
        }
        identity.pop_back();
        return identity;
    }
    return std::nullopt;
}

}  // namespace velmor
