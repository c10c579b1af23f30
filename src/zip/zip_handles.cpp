// SPDX-License-Identifier: MIT
#include "zip/zip_handles.h"

namespace velmor {

void ZipDiscard::operator()(zip_t* archive) const noexcept {
    zip_discard(archive);
}

void ZipSourceFree::operator()(zip_source_t* source) const noexcept {
    zip_source_free(source);
}

void ZipFileClose::operator()(zip_file_t* file) const noexcept {
    zip_fclose(file);
}

ZipSourceHandle keep_zip_source(zip_source_t* source) {
    if (source != nullptr) {
        zip_source_keep(source);
    }
    return ZipSourceHandle(source);
}

ZipHandle open_zip(ZipSourceHandle source, int flags, zip_error_t* error) {
    if (!source) {
        return nullptr;
    }
    ZipHandle archive(zip_open_from_source(source.get(), flags, error));
    if (archive) {
        static_cast<void>(source.release());
    }
    return archive;
}

zip_int64_t add_zip_member(zip_t* archive, const char* name, ZipSourceHandle data,
                           zip_flags_t flags) {
    const zip_int64_t index = zip_file_add(archive, name, data.get(), flags);
    if (index >= 0) {
        static_cast<void>(data.release());
    }
    return index;
}

bool replace_zip_member(zip_t* archive, zip_uint64_t index, ZipSourceHandle data,
                        zip_flags_t flags) {
    if (zip_file_replace(archive, index, data.get(), flags) < 0) {
        return false;
    }
    static_cast<void>(data.release());
    return true;
}

bool close_zip(ZipHandle& archive) {
    if (zip_close(archive.get()) < 0) {
        return false;
    }
    static_cast<void>(archive.release());
    return true;
}

}  // namespace velmor
