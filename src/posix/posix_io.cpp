// SPDX-License-Identifier: MIT
#include "posix/posix_io.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace velmor {

// Wraps the raw descriptor calls so that an EINTR from a read or write leads to another try, not a
// failure. The two writers and pread_full also loop over short transfers, while read_some hands
// back whatever one read gives and read_to_end builds on it. Failures show in the return value,
// with errno telling why.
bool write_all(int fd, const void* data, std::size_t size, std::size_t* written) noexcept {
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    bool ok = true;
    while (done < size) {
        const ssize_t put = ::write(fd, bytes + done, size - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            if (put == 0) {
                errno = ENOSPC;
            }
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(put);
    }
    if (written != nullptr) {
        *written = done;
    }
    return ok;
}

bool pwrite_all(int fd, const void* data, std::size_t size, std::uint64_t offset) noexcept {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            // A write that takes nothing sets no errno, so one is supplied; otherwise the caller
            // would report a stale reason.
            if (put == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        bytes += put;
        size -= static_cast<std::size_t>(put);
        offset += static_cast<std::uint64_t>(put);
    }
    return true;
}

ssize_t read_some(int fd, void* buffer, std::size_t size) noexcept {
    ssize_t got = 0;
    do {
        got = ::read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

// A count below `size` means the file ended there; an error gives -1 even when some bytes were
// already read.
ssize_t pread_full(int fd, void* buffer, std::size_t size, std::uint64_t offset) noexcept {
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got =
            ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

bool read_to_end(int fd, std::string& out, std::size_t limit) {
    const std::size_t start = out.size();
    char block[8192];
    // Checked before each read, so `out` can gain more than `limit`: with 10000 and full blocks it
    // stops at 16384, still returning true. At exactly `limit` one more read tells the end from
    // excess.
    while (out.size() - start <= limit) {
        const ssize_t got = read_some(fd, block, sizeof block);
        if (got < 0) {
            // What was appended before the failure stays in `out`.
            return false;
        }
        if (got == 0) {
            break;
        }
        out.append(block, static_cast<std::size_t>(got));
    }
    return true;
}

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) {
        // Closing never hides why an earlier call failed.
        const int saved = errno;
        ::close(fd_);
        errno = saved;
    }
    fd_ = fd;
}

void close_descriptors_above_stderr(int kept) noexcept {
    const auto first = static_cast<unsigned>(STDERR_FILENO + 1);
    // By its number, as the C library may not have it; a kernel without it gets a loop.
    if (kept < static_cast<int>(first)) {
        if (syscall(SYS_close_range, first, ~0U, 0) == 0) {
            return;
        }
    } else {
        const auto at = static_cast<unsigned>(kept);
        // With 7 kept, this closes 3 to 6, then 8 and up. With 3 kept, the lower range would be 3
        // to 2, which the kernel rejects, so it is skipped.
        if ((at == first || syscall(SYS_close_range, first, at - 1, 0) == 0) &&
            syscall(SYS_close_range, at + 1, ~0U, 0) == 0) {
            return;
        }
    }
    rlimit limit{};
    const int last = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                         ? static_cast<int>(limit.rlim_cur)
                         : 65536;
    // Also reached when only the second range failed; closing a number already closed just gives
    // EBADF, which is ignored.
    for (int fd = STDERR_FILENO + 1; fd < last; ++fd) {
        if (fd != kept) {
            close(fd);
        }
    }
}

}  // namespace velmor
