#pragma once

#include <zip.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "tools/central_directory.h"

namespace velmor::fuzz {

// The bytes of an archive held in memory, as stored_member_names reads them.
inline ArchiveBytes buffer_bytes(const std::uint8_t* data, std::size_t size) {
    return [data, size](std::uint64_t offset, std::size_t length) {
        if (offset >= size) {
            return std::string();
        }
        const std::size_t n = std::min<std::uint64_t>(length, size - offset);
        return std::string(reinterpret_cast<const char*>(data) + offset, n);
    };
}

// libzip's archive over the bytes, or nullptr (the source freed) when it opens none.
inline zip_t* open_buffer(zip_source_t* source, int flags) {
    zip_error_t error;
    zip_error_init(&error);
    zip_t* zip = zip_open_from_source(source, flags, &error);
    zip_error_fini(&error);
    return zip;
}

}  // namespace velmor::fuzz
