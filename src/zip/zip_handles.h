// SPDX-License-Identifier: MIT
#pragma once

#include <zip.h>

#include <memory>

// libzip's archives, sources and open members as handles that free what they hold. Where libzip
// takes a source or an archive over, the functions below release the handle then, and only
// then: a call that fails leaves it to the handle, so every failure path has one free, its own.
namespace velmor {

struct ZipDiscard {
    void operator()(zip_t* archive) const noexcept;
};
struct ZipSourceFree {
    void operator()(zip_source_t* source) const noexcept;
};
struct ZipFileClose {
    void operator()(zip_file_t* file) const noexcept;
};

// An open archive, discarded (nothing written) unless close_zip wrote it.
using ZipHandle = std::unique_ptr<zip_t, ZipDiscard>;
// A reference to a source; libzip frees the source with its last reference.
using ZipSourceHandle = std::unique_ptr<zip_source_t, ZipSourceFree>;
// A member open for reading.
using ZipFileHandle = std::unique_ptr<zip_file_t, ZipFileClose>;

// Another reference to `source`, so that it outlives the archive that takes it.
ZipSourceHandle keep_zip_source(zip_source_t* source);

// The archive read from `source`; the archive owns the source from then on. Empty when libzip
// opens none, `error` saying why, and the source is freed; an empty `source` leaves `error` as
// the call that failed to make it set it.
ZipHandle open_zip(ZipSourceHandle source, int flags, zip_error_t* error);

// zip_file_add and zip_file_replace: the archive owns `data` once the call succeeds; on a
// failure it is freed, and zip_strerror(archive) says why.
zip_int64_t add_zip_member(zip_t* archive, const char* name, ZipSourceHandle data,
                           zip_flags_t flags);
bool replace_zip_member(zip_t* archive, zip_uint64_t index, ZipSourceHandle data,
                        zip_flags_t flags);

// Writes the archive's changes and frees it (the handle is empty then). On a failure the handle
// still holds it, for zip_strerror, and discards it when it goes.
bool close_zip(ZipHandle& archive);

}  // namespace velmor
