// SPDX-License-Identifier: MIT
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

// The entries of one folder, read once, to find names in it as find_dos_entry does without
// reading the whole folder again for every name: pkunzip makes each member's file this way, and
// 20,000 members would read a growing folder 20,000 times.
class FolderIndex {
  public:
    // What find found: the entry's path, and what lstat says of it.
    struct Entry {
        std::filesystem::path path;
        bool exists = false;
        struct stat info {};  // when it exists
        int error = 0;        // lstat's errno when it could not tell (not ENOENT)
    };

    // Reads `folder` (empty: the current folder), unless the run that runs pkunzip in process
    // keeps its names already.
    explicit FolderIndex(std::filesystem::path folder);

    // As find_dos_entry: the exact name when it exists, else the first entry in byte order that
    // matches without regard to case, else `leaf` as written.
    Entry find(std::string_view leaf) const;
    // Takes note of an entry made since the folder was read.
    void add(const std::string& name);

  private:
    // A name's place: the hash of its upper-case form and where it starts, plus one (0: a free
    // place): the block of names_ in the high half, the place in the block in the low one.
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t at = 0;
    };
    std::string_view name_at(const Slot& slot) const;
    // The place of the name that is `leaf` in upper case, or the free one where it would go.
    std::size_t place_of(std::string_view leaf, std::uint32_t hash) const;
    void grow();

    std::filesystem::path folder_;
    // Run in process by velmor, whose index of the folder serves (folder_index): no table here.
    bool run_keeps_ = false;
    // The first entry in byte order of each upper-case name, kept compact as pkunzip adds one a
    // member: the names one after the other, each ended by a NUL, in blocks that never move (one
    // string that doubled would hold its old copy beside the new one), and an open-addressed
    // table of them (a power of two, at most four fifths full).
    static constexpr std::size_t kBlock = std::size_t{1} << 16;  // holds the longest member name
    std::vector<std::unique_ptr<char[]>> names_;
    std::size_t block_used_ = kBlock;  // of the last block
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

}  // namespace velmor
