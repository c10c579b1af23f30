// SPDX-License-Identifier: MIT
#include "zip/block_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "posix/posix_io.h"
#include "zip/central_directory.h"

namespace velmor {

BufferedPread::BufferedPread(std::size_t block_size, std::uint64_t file_size)
    : block_size_(static_cast<std::size_t>(std::min<std::uint64_t>(block_size, file_size))),
      file_size_(file_size) {}

ssize_t BufferedPread::read(int fd, std::uint64_t offset, void* data, std::size_t size) {
    auto* to = static_cast<unsigned char*>(data);
    if (offset >= file_size_) {
        return 0;
    }
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, file_size_ - offset));
    std::size_t done = 0;
    while (done < size) {
        const std::uint64_t at = offset + done;
        if (at >= buffer_offset_ && at < buffer_offset_ + buffer_length_) {
            const auto from = static_cast<std::size_t>(at - buffer_offset_);
            const std::size_t n = std::min(size - done, buffer_length_ - from);
            std::memcpy(to + done, buffer_.get() + from, n);
            done += n;
            continue;
        }
        const bool whole_file = file_size_ <= block_size_;
        if (size - done >= block_size_ && !whole_file) {
            // As large as a block or larger: straight to the caller.
            const ssize_t n = pread_full(fd, to + done, size - done, at);
            if (n < 0) {
                return -1;
            }
            done += static_cast<std::size_t>(n);
            break;
        }
        if (!buffer_) {
            buffer_ = std::make_unique_for_overwrite<unsigned char[]>(block_size_);
        }
        // A file that fits is read whole, once: every later read is served from memory.
        const std::uint64_t from = whole_file ? 0 : at;
        const auto fill =
            static_cast<std::size_t>(std::min<std::uint64_t>(block_size_, file_size_ - from));
        const ssize_t n = pread_full(fd, buffer_.get(), fill, from);
        if (n < 0) {
            buffer_length_ = 0;
            return -1;
        }
        buffer_offset_ = from;
        buffer_length_ = static_cast<std::size_t>(n);
        if (at >= buffer_offset_ + buffer_length_) {
            break;  // the file ends before `at` (shorter than it was found)
        }
    }
    return static_cast<ssize_t>(done);
}

namespace {

constexpr std::size_t kReadBlock = std::size_t{64} * 1024;

struct ReadSource {
    int fd;
    struct stat info;
    std::uint64_t position = 0;
    BufferedPread reader{kReadBlock, static_cast<std::uint64_t>(info.st_size)};
    zip_error_t error{};
};

zip_int64_t read_source(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* source = static_cast<ReadSource*>(state);
    const auto size = static_cast<zip_uint64_t>(source->info.st_size);
    switch (cmd) {
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_SEEKABLE;
        case ZIP_SOURCE_OPEN:
            source->position = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            const std::size_t want =
                static_cast<std::size_t>(std::min<zip_uint64_t>(len, SIZE_MAX / 2));
            const ssize_t n = source->reader.read(source->fd, source->position, data, want);
            if (n < 0) {
                zip_error_set(&source->error, ZIP_ER_READ, errno);
                return -1;
            }
            source->position += static_cast<std::uint64_t>(n);
            return n;
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_SEEK: {
            const zip_int64_t pos =
                zip_source_seek_compute_offset(source->position, size, data, len, &source->error);
            if (pos < 0) {
                return -1;
            }
            source->position = static_cast<std::uint64_t>(pos);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return static_cast<zip_int64_t>(source->position);
        case ZIP_SOURCE_STAT: {
            auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &source->error);
            if (st == nullptr) {
                return -1;
            }
            zip_stat_init(st);
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            st->size = size;
            st->mtime = source->info.st_mtime;
            return sizeof(*st);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&source->error, data, len);
        case ZIP_SOURCE_FREE:
            zip_error_fini(&source->error);
            delete source;
            return 0;
        default:
            zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

}  // namespace

ArchiveBytes cached_bytes(BufferedPread& cache, int fd) {
    return [&cache, fd](std::uint64_t offset, std::size_t length) {
        std::string bytes(length, '\0');
        const ssize_t n = cache.read(fd, offset, bytes.data(), length);
        bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        return bytes;
    };
}

ArchiveBytes file_bytes(int fd) {
    // Headers are read a few bytes at a time, one member after the next: a block read ahead
    // serves a run of them with one call where a call each would cost 100,000 on a large archive.
    constexpr std::size_t kReadAhead = 16384;
    struct stat info {};
    const std::uint64_t size = fstat(fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    auto cache = std::make_shared<BufferedPread>(kReadAhead, size);
    return [cache, read = cached_bytes(*cache, fd)](std::uint64_t offset, std::size_t length) {
        return read(offset, length);
    };
}

ZipSourceHandle buffered_read_source(int fd, const struct stat& info, zip_error_t* error) {
    auto* state = new (std::nothrow) ReadSource{fd, info};
    if (state == nullptr) {
        zip_error_set(error, ZIP_ER_MEMORY, 0);
        return nullptr;
    }
    zip_error_init(&state->error);
    ZipSourceHandle source(zip_source_function_create(read_source, state, error));
    if (!source) {
        zip_error_fini(&state->error);
        delete state;
    }
    return source;
}

}  // namespace velmor
