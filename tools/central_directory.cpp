#include "tools/central_directory.h"

#include <zlib.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "dos/dos_text.h"
#include "posix/posix_io.h"

namespace velmor {

namespace {

constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kLocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kEntrySize = 46;
constexpr std::uint64_t kLargestEntry = kEntrySize + 3 * std::uint64_t{65535};

std::uint64_t le(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

struct Directory {
    std::uint64_t entries = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
};

// The directory an end record at `at` of the archive's tail names, through its Zip64 record when
// a field is at its limit.
std::optional<Directory> directory_of(const ArchiveBytes& read_at, std::string_view tail,
                                      std::uint64_t tail_offset, std::size_t at) {
    Directory found{le(tail, at + 10, 2), le(tail, at + 12, 4), le(tail, at + 16, 4)};
    if (found.entries != 0xFFFF && found.size != 0xFFFFFFFF && found.offset != 0xFFFFFFFF) {
        return found;
    }
    const std::uint64_t end_record = tail_offset + at;
    if (end_record < kLocatorSize) {
        return std::nullopt;
    }
    const std::string locator = read_at(end_record - kLocatorSize, kLocatorSize);
    if (locator.size() != kLocatorSize || !locator.starts_with("PK\x06\x07")) {
        return std::nullopt;
    }
    const std::string record = read_at(le(locator, 8, 8), kZip64EndSize);
    if (record.size() != kZip64EndSize || !record.starts_with("PK\x06\x06")) {
        return std::nullopt;
    }
    return Directory{le(record, 32, 8), le(record, 40, 8), le(record, 48, 8)};
}

constexpr std::uint64_t kUnicodePathField = 0x7075;
constexpr std::size_t kUnicodePathHead = 5;  // version 1, the CRC of the stored name

std::optional<std::string> unicode_path(std::string_view name, std::string_view extra) {
    while (extra.size() >= 4) {
        const std::uint64_t id = le(extra, 0, 2);
        const std::size_t length = std::min<std::size_t>(le(extra, 2, 2), extra.size() - 4);
        const std::string_view field = extra.substr(4, length);
        if (id == kUnicodePathField && field.size() >= kUnicodePathHead && field[0] == 1 &&
            le(field, 1, 4) == crc32(0, reinterpret_cast<const Bytef*>(name.data()),
                                     static_cast<uInt>(name.size()))) {
            return std::string(field.substr(kUnicodePathHead));
        }
        extra.remove_prefix(4 + length);
    }
    return std::nullopt;
}

std::vector<StoredName> walk(std::string_view directory, std::uint64_t count) {
    std::vector<StoredName> names;
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (directory.size() - at < kEntrySize || directory.substr(at, 4) != "PK\x01\x02") {
            return {};
        }
        const std::size_t name = le(directory, at + 28, 2);
        const std::size_t extra = le(directory, at + 30, 2);
        const std::size_t rest = name + extra + le(directory, at + 32, 2);
        if (directory.size() - at - kEntrySize < rest) {
            return {};
        }
        const std::string_view stored = directory.substr(at + kEntrySize, name);
        names.push_back(
            StoredName{std::string(stored),
                       unicode_path(stored, directory.substr(at + kEntrySize + name, extra))});
        at += kEntrySize + rest;
    }
    return names;
}

}  // namespace

ArchiveBytes file_bytes(int fd) {
    return [fd](std::uint64_t offset, std::size_t length) {
        std::string bytes(length, '\0');
        const ssize_t n = pread_full(fd, bytes.data(), length, offset);
        bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        return bytes;
    };
}

std::vector<StoredName> stored_member_names(const ArchiveBytes& read_at, std::uint64_t size,
                                            std::uint64_t count) {
    if (size < kEndRecordSize) {
        return {};
    }
    const std::uint64_t tail_length =
        std::min<std::uint64_t>(size, kEndRecordSize + kMaxArchiveComment);
    const std::uint64_t tail_offset = size - tail_length;
    const std::string tail = read_at(tail_offset, static_cast<std::size_t>(tail_length));
    // Every end record from the last one back, as libzip looks for the one that holds.
    for (std::size_t at = tail.size() - kEndRecordSize + 1; at-- > 0;) {
        if (tail.compare(at, 4, "PK\x05\x06") != 0) {
            continue;
        }
        const std::optional<Directory> directory = directory_of(read_at, tail, tail_offset, at);
        // A directory of `count` entries takes from kEntrySize to kLargestEntry bytes for each.
        if (!directory || directory->entries != count || directory->offset > size ||
            directory->size > size - directory->offset || directory->size / kEntrySize < count ||
            directory->size / kLargestEntry > count) {
            continue;
        }
        std::vector<StoredName> names =
            walk(read_at(directory->offset, static_cast<std::size_t>(directory->size)), count);
        if (!names.empty() || count == 0) {
            return names;
        }
    }
    return {};
}

}  // namespace velmor
