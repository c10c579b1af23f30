// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The ZIP format's small parts, once for every reader and writer of it: little-endian fields,
// extra fields and the local header.
namespace velmor {

// Reads up to `length` bytes of an archive at `offset` (fewer only at its end).
using ArchiveBytes = std::function<std::string(std::uint64_t offset, std::size_t length)>;

// The little-endian field of `width` bytes at `at` of `bytes`.
inline std::uint64_t le(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}
inline std::uint16_t le16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(le(bytes, at, 2));
}
inline std::uint32_t le32(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint32_t>(le(bytes, at, 4));
}

inline constexpr std::size_t kEndRecordSize = 22;
inline constexpr std::size_t kLocalHeaderSize = 30;
// The general-purpose flag of an encrypted member.
inline constexpr std::uint16_t kEncryptedFlag = 0x0001;
// The general-purpose flag of a name and comment in UTF-8.
inline constexpr std::uint16_t kUtf8Flag = 0x0800;
// The two methods of members written today.
inline constexpr std::uint16_t kStored = 0;
inline constexpr std::uint16_t kDeflated = 8;

// One extra field of a header, as stored.
struct ExtraField {
    std::uint16_t id;
    std::string_view data;  // within the bytes it was read from
};

// The extra fields of a header's extra field bytes, in their order, and whether they fill the
// bytes exactly; a last one cut short holds what there is of it.
struct ExtraFields {
    std::vector<ExtraField> fields;
    bool whole = true;
};
ExtraFields split_extra_fields(std::string_view bytes);

// The extra fields alone, as split_extra_fields gives them.
std::vector<ExtraField> extra_fields(std::string_view bytes);

// A member's local header: the lengths of its name and extra field.
struct LocalHeader {
    std::uint64_t offset = 0;
    std::size_t name_length = 0;
    std::size_t extra_length = 0;
    // Where its extra field and the member's data start.
    std::uint64_t extra() const { return offset + kLocalHeaderSize + name_length; }
    std::uint64_t data() const { return extra() + extra_length; }
};

// The local header at `offset`; nothing when no whole one is there.
std::optional<LocalHeader> read_local_header(const ArchiveBytes& read_at, std::uint64_t offset);

}  // namespace velmor
