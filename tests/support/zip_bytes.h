// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmor::testing {

// Changes to an archive's bytes that no archiver makes, for members that cannot be extracted:
// found by their headers, no library involved.

inline std::uint32_t zip_field(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

// Where the local header of member `name` starts; npos when there is none.
inline std::size_t local_header_of(const std::string& bytes, const std::string& name) {
    for (std::size_t at = bytes.find("PK\x03\x04"); at != std::string::npos;
         at = bytes.find("PK\x03\x04", at + 4)) {
        const std::size_t length = zip_field(bytes, at + 26, 2);
        if (bytes.compare(at + 30, length, name) == 0 && length == name.size()) {
            return at;
        }
    }
    return std::string::npos;
}

// The member's compression method set to `method` in its local and central headers (14: LZMA,
// which the extractor lacks); its data stays as it was.
inline std::string with_member_method(std::string bytes, const std::string& name,
                                      std::uint16_t method) {
    const auto put = [&](std::size_t at) {
        bytes[at] = static_cast<char>(method & 0xFFU);
        bytes[at + 1] = static_cast<char>(method >> 8);
    };
    put(local_header_of(bytes, name) + 8);
    for (std::size_t at = bytes.find("PK\x01\x02"); at != std::string::npos;
         at = bytes.find("PK\x01\x02", at + 4)) {
        const std::size_t length = zip_field(bytes, at + 28, 2);
        if (length == name.size() && bytes.compare(at + 46, length, name) == 0) {
            put(at + 10);
        }
    }
    return bytes;
}

// The member's first data byte changed, so that its CRC no longer fits: a damaged member.
inline std::string with_member_damaged(std::string bytes, const std::string& name) {
    const std::size_t header = local_header_of(bytes, name);
    const std::size_t data =
        header + 30 + zip_field(bytes, header + 26, 2) + zip_field(bytes, header + 28, 2);
    bytes[data] = static_cast<char>(bytes[data] ^ 0x20);
    return bytes;
}

}  // namespace velmor::testing
