// SPDX-License-Identifier: MIT
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "zip/zip_format.h"
#include "zip/zip_handles.h"

namespace velmor {

// Reads a file at any offset through a buffer of its own, filled by pread. libzip's own file
// source reads through stdio and seeks (lseek) for every member it opens: an archive of small
// members would cost several system calls a member for data that one read brings in.
//
// The file is taken to end at `file_size` (what fstat found): nothing past it is read, and the
// buffer is no larger than the file, so a small archive costs no more memory than it holds.
class BufferedPread {
  public:
    BufferedPread(std::size_t block_size, std::uint64_t file_size);

    // Copies up to `size` bytes of `fd` at `offset` into `data`, fewer only at the end of the
    // file. The bytes copied, or -1 with errno set.
    ssize_t read(int fd, std::uint64_t offset, void* data, std::size_t size);

  private:
    std::size_t block_size_;
    std::uint64_t file_size_;
    std::unique_ptr<unsigned char[]> buffer_;  // block_size_ bytes once needed, not zero-filled
    std::uint64_t buffer_offset_ = 0;          // the file offset of buffer_[0]
    std::size_t buffer_length_ = 0;
};

// A read-only libzip source over the archive open as `fd`, as `info` (fstat) describes it, read
// through a BufferedPread. The descriptor stays the caller's and must outlive the source.
ZipSourceHandle buffered_read_source(int fd, const struct stat& info, zip_error_t* error);

// The bytes of `fd` through `cache` (of the size fstat found): the archive reader's look at
// headers and data, from the same blocks libzip's source reads. Both must outlive it.
ArchiveBytes cached_bytes(BufferedPread& cache, int fd);

// The bytes of the archive open as `fd` (read with pread, so the file offset stays), through a
// block cache (BufferedPread) of the size fstat finds, so the file must not change while it is
// read this way; its copies share the cache, for one thread at a time.
ArchiveBytes file_bytes(int fd);

}  // namespace velmor
