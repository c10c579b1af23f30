// SPDX-License-Identifier: MIT
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The system calls every part of Velmor repeats: whole buffers read and written across
// interruptions and short transfers, and the descriptors and folder streams that close themselves.
namespace velmor {

// Writes all `size` bytes of `data` to `fd`. False on an error, with errno set; a write that
// takes nothing counts as a full disk (ENOSPC). `written`, when given, gets the bytes that went
// out. Async-signal-safe: only write() is called.
bool write_all(int fd, const void* data, std::size_t size, std::size_t* written = nullptr) noexcept;
inline bool write_all(int fd, std::string_view data, std::size_t* written = nullptr) noexcept {
    return write_all(fd, data.data(), data.size(), written);
}

// The same at `offset` of a file (pwrite), leaving the file offset alone.
bool pwrite_all(int fd, const void* data, std::size_t size, std::uint64_t offset) noexcept;

// One read() that goes on after an interruption: the bytes read, 0 at the end, -1 on an error.
ssize_t read_some(int fd, void* buffer, std::size_t size) noexcept;

// Reads up to `size` bytes at `offset` (pread), fewer only at the end of the file: the bytes
// read, or -1 on an error.
ssize_t pread_full(int fd, void* buffer, std::size_t size, std::uint64_t offset) noexcept;

// Appends what `fd` holds to `out`, up to its end or until `out` has grown by more than `limit`
// bytes (one byte more is enough to know a text is too long). False on an error, errno set.
bool read_to_end(int fd, std::string& out, std::size_t limit = SIZE_MAX);

// Closes every descriptor above standard error but `kept` (none when -1): what a process made by
// fork keeps of its parent's files once it is on its own.
void close_descriptors_above_stderr(int kept = -1) noexcept;

// A file descriptor, closed when it goes (errno is kept across the close).
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

  private:
    int fd_ = -1;
};

// A folder stream, closed when it goes.
struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

}  // namespace velmor
