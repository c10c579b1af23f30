// SPDX-License-Identifier: MIT
#pragma once

#include <zip.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "zip/central_directory.h"
#include "zip/zip_handles.h"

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

// libzip's archive over the bytes in `source`; empty (the source freed) when it opens none.
inline ZipHandle open_buffer(ZipSourceHandle source, int flags) {
    zip_error_t error;
    zip_error_init(&error);
    ZipHandle zip = open_zip(std::move(source), flags, &error);
    zip_error_fini(&error);
    return zip;
}

// A source over `size` bytes at `data`, which libzip frees with it when `free_data` is 1.
inline ZipSourceHandle buffer_source(const void* data, std::size_t size, int free_data) {
    zip_error_t error;
    zip_error_init(&error);
    ZipSourceHandle source(zip_source_buffer_create(data, size, free_data, &error));
    zip_error_fini(&error);
    return source;
}

}  // namespace velmor::fuzz
