// SPDX-License-Identifier: MIT
#include "tools/central_directory.h"

#include <zlib.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "dos/dos_text.h"
#include "posix/posix_io.h"

namespace velmor {

namespace {

// Lists the member names in a ZIP archive's central directory, working back from the end of the
// archive. stored_member_names reads the tail, tries each end record signature from the last one
// back, and has directory_of turn it into a count, size and offset. A directory whose figures fit
// the archive and the expected count goes to walk, which steps from entry to entry and looks into
// the extra fields for a Unicode name and a 64-bit offset. The archive is read only through the
// ArchiveBytes callback.
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kLocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kEntrySize = 46;
// The fixed part and three variable parts (name, extra fields, comment), each with a 16-bit
// length: 46 + 3 * 65535 = 196651 bytes.
constexpr std::uint64_t kLargestEntry = kEntrySize + 3 * std::uint64_t{65535};

// Reads a little-endian number from its highest byte down: bytes 34h 12h give 12h, then 1234h. The
// cast keeps bytes from 80h up from being sign-extended. Nothing is checked here, so callers make
// sure that `at + width` lies within `bytes`.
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
    // The Zip64 locator stands directly before the end record, possibly ahead of the tail already
    // read, so it is fetched by its archive offset. Without the check below, the subtraction would
    // wrap.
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

constexpr std::uint16_t kUnicodePathField = 0x7075;
constexpr std::size_t kUnicodePathHead = 5;  // version 1, the CRC of the stored name

std::optional<std::string> unicode_path(std::string_view name, std::string_view extra) {
    for (const ExtraField& field : extra_fields(extra)) {
        // The CRC ties the field to the stored name; a field left over from another name is passed
        // over and the search goes on.
        if (field.id == kUnicodePathField && field.data.size() >= kUnicodePathHead &&
            field.data[0] == 1 &&
            le(field.data, 1, 4) == crc32(0, reinterpret_cast<const Bytef*>(name.data()),
                                          static_cast<uInt>(name.size()))) {
            return std::string(field.data.substr(kUnicodePathHead));
        }
    }
    return std::nullopt;
}

constexpr std::uint16_t kZip64Field = 0x0001;

// Where the local header of a directory entry (its fixed part `entry`, its extra fields `extra`)
// starts: its 32-bit offset, or at its limit the Zip64 field's, which comes after the sizes that
// are at theirs.
std::optional<std::uint64_t> local_header_offset(std::string_view entry, std::string_view extra) {
    const std::uint64_t offset = le(entry, 42, 4);
    if (offset != 0xFFFFFFFF) {
        return offset;
    }
    const std::vector<ExtraField> fields = extra_fields(extra);
    const auto zip64 = std::find_if(fields.begin(), fields.end(),
                                    [](const ExtraField& f) { return f.id == kZip64Field; });
    // The Zip64 field holds only the values whose 32-bit form is at its limit, so the offset
    // moves: with both sizes there it starts at 16 and the field needs 24 bytes, with neither at 0
    // and 8 bytes are enough.
    const std::size_t at =
        (le(entry, 24, 4) == 0xFFFFFFFF ? 8U : 0U) + (le(entry, 20, 4) == 0xFFFFFFFF ? 8U : 0U);
    if (zip64 == fields.end() || zip64->data.size() < at + 8) {
        return std::nullopt;
    }
    return le(zip64->data, at, 8);
}

std::vector<StoredName> walk(std::string_view directory, std::uint64_t count) {
    std::vector<StoredName> names;
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        // `at` moves on only after the whole entry was found to fit, so it never passes the end
        // and the subtraction cannot wrap. One bad entry discards the names gathered so far.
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
        const std::string_view fields = directory.substr(at + kEntrySize + name, extra);
        names.push_back(StoredName{std::string(stored), unicode_path(stored, fields),
                                   local_header_offset(directory.substr(at, kEntrySize), fields)});
        at += kEntrySize + rest;
    }
    return names;
}

}  // namespace

std::vector<ExtraField> extra_fields(std::string_view bytes) {
    std::vector<ExtraField> fields;
    while (bytes.size() >= 4) {
        // A length beyond the remaining bytes is cut down to them: 6 bytes that declare 10 of data
        // yield a field of 2. One to three bytes left at the end are ignored.
        const std::size_t length = std::min<std::size_t>(le(bytes, 2, 2), bytes.size() - 4);
        fields.push_back({static_cast<std::uint16_t>(le(bytes, 0, 2)), bytes.substr(4, length)});
        bytes.remove_prefix(4 + length);
    }
    return fields;
}

ArchiveBytes file_bytes(int fd) {
    // Only the number `fd` is captured, so the descriptor has to stay open as long as the function
    // is used.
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
        // The offset is compared first so that `size - offset` cannot wrap, and dividing avoids
        // the overflow that multiplying `count` could bring. For two members, 92 bytes pass (92 /
        // 46 = 2) and 91 do not. All this comes before the directory is read into memory.
        const std::optional<Directory> directory = directory_of(read_at, tail, tail_offset, at);
        // A directory of `count` entries takes from kEntrySize to kLargestEntry bytes for each.
        if (!directory || directory->entries != count || directory->offset > size ||
            directory->size > size - directory->offset || directory->size / kEntrySize < count ||
            directory->size / kLargestEntry > count) {
            continue;
        }
        std::vector<StoredName> names =
            walk(read_at(directory->offset, static_cast<std::size_t>(directory->size)), count);
        // An empty result means a broken directory, and an earlier end record is tried, except
        // when no members were expected: then it is the answer.
        if (!names.empty() || count == 0) {
            return names;
        }
    }
    return {};
}

}  // namespace velmor
