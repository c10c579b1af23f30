// SPDX-License-Identifier: MIT
#include "tools/pkunzip/pkunzip_new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "dos/folder_index.h"
#include "tools/common/atomic_replacement.h"
#include "tools/common/tool_error.h"

namespace velmor {

namespace {

std::string proc_path(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// Links the unnamed file `fd` as `name`: by the descriptor itself (AT_EMPTY_PATH, which the
// system allows only some processes), else through its entry in /proc. Never replaces a file.
bool link_unnamed(int fd, bool by_descriptor, const char* name) {
    return by_descriptor
               ? linkat(fd, "", AT_FDCWD, name, AT_EMPTY_PATH) == 0
               : linkat(AT_FDCWD, proc_path(fd).c_str(), AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0;
}

// Whether a link of `fd` made that way would be allowed, asked without making one: a link named
// "." always fails, with EEXIST once the file it is to link has been found and may be linked,
// with another error where the way is closed to this process.
bool naming_works(int fd, bool by_descriptor) {
    return !link_unnamed(fd, by_descriptor, ".") && errno == EEXIST;
}

}  // namespace

UnnamedFiles::UnnamedFiles(std::filesystem::path folder)
    : folder_(folder.empty() ? std::filesystem::path(".") : std::move(folder)) {
    // Past a file-size limit, write() reports EFBIG instead of the process dumping core.
    signal(SIGXFSZ, SIG_IGN);
}

UnnamedFiles::File::File(UniqueFd fd, Naming naming, std::filesystem::path target,
                         std::string display)
    : fd_(std::move(fd)),
      naming_(naming),
      target_(std::move(target)),
      display_(std::move(display)) {}

void UnnamedFiles::File::write_at(std::uint64_t offset, const void* data, std::size_t size) {
    if (!pwrite_all(fd_.get(), data, size, offset)) {
        throw system_error("writing " + display_, errno);
    }
}

void UnnamedFiles::File::commit() {
    if (fchmod(fd_.get(), default_mode()) != 0) {
        throw system_error("setting the permissions of " + display_, errno);
    }
    if (!link_unnamed(fd_.get(), naming_ == Naming::ByDescriptor, target_.c_str())) {
        throw system_error("replacing " + display_, errno);
    }
    folder_index::added(target_.parent_path(), target_.filename().string());
    if (close(fd_.release()) != 0) {
        // Data a network file system could not write after all: the file goes again.
        const int err = errno;
        if (unlink(target_.c_str()) == 0) {
            folder_index::removed(target_.parent_path(), target_.filename().string());
        }
        throw system_error("writing " + display_, err);
    }
}

std::optional<UnnamedFiles::File> UnnamedFiles::create(const std::filesystem::path& target,
                                                       const std::string& display) {
    if (naming_ == File::Naming::None) {
        return std::nullopt;
    }
    UniqueFd fd(open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!fd) {
        const int err = errno;
        if (err == EOPNOTSUPP || err == EISDIR || err == EINVAL) {
            // A file system, or a kernel, without unnamed files.
            naming_ = File::Naming::None;
            return std::nullopt;
        }
        throw system_error("cannot create a temporary file beside " + display, err);
    }
    if (naming_ == File::Naming::Unknown) {
        naming_ = naming_works(fd.get(), true)    ? File::Naming::ByDescriptor
                  : naming_works(fd.get(), false) ? File::Naming::ThroughProc
                                                  : File::Naming::None;
        if (naming_ == File::Naming::None) {
            return std::nullopt;
        }
    }
    return File(std::move(fd), naming_, target, display);
}

}  // namespace velmor
