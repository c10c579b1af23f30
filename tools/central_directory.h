#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmor {

// Reads up to `length` bytes of an archive at `offset` (fewer only at its end).
using ArchiveBytes = std::function<std::string(std::uint64_t offset, std::size_t length)>;

// The bytes of the archive open as `fd` (read with pread, so the file offset stays).
ArchiveBytes file_bytes(int fd);

// A member's name as its directory entry stores it.
struct StoredName {
    std::string name;  // byte for byte
    // The name of Info-ZIP's Unicode path field, when it has one that belongs to `name` (version
    // 1, the CRC of `name`): other readers take it in place of `name`.
    std::optional<std::string> unicode_path;
};

// The member names of an archive's central directory, in the order libzip numbers the members.
// libzip 1.7.3 hands out a NUL inside a stored name as a blank, and passes over a Unicode path
// that holds one, where other readers end the name at the NUL; this is how such a name is told
// apart. `size` is the archive's size and `count` the number of members libzip found. Empty when
// no end record (ZIP or Zip64) leads to a directory of exactly `count` whole entries.
std::vector<StoredName> stored_member_names(const ArchiveBytes& read_at, std::uint64_t size,
                                            std::uint64_t count);

}  // namespace velmor
