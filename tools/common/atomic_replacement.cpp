// SPDX-License-Identifier: MIT
#include "tools/common/atomic_replacement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "dos/folder_index.h"
#include "posix/posix_io.h"
#include "posix/temporary_files.h"
#include "tools/common/tool_error.h"

namespace velmor {

namespace {

std::filesystem::path folder_of(const std::filesystem::path& file) {
    std::filesystem::path folder = file.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace

mode_t default_mode() {
    // Read once: umask can only be read by setting it, and pkunzip asks for every file.
    static const mode_t mode = [] {
        const mode_t mask = umask(0);
        umask(mask);
        return 0666 & ~mask;
    }();
    return mode;
}

AtomicReplacement::AtomicReplacement(std::filesystem::path target, std::string display,
                                     std::string_view tag)
    : target_(std::move(target)), display_(std::move(display)) {
    struct stat info {};
    if (lstat(target_.c_str(), &info) == 0) {
        old_ = info;
    } else if (errno != ENOENT) {
        throw system_error(display_, errno);
    }
    make_temporary(tag);
}

AtomicReplacement::AtomicReplacement(std::filesystem::path target, std::string display,
                                     std::string_view tag, const std::optional<struct stat>& found)
    : target_(std::move(target)), display_(std::move(display)), old_(found) {
    make_temporary(tag);
}

void AtomicReplacement::make_temporary(std::string_view tag) {
    // Hidden, in the same folder (so the rename stays on one file system), short enough for any
    // file system.
    std::string templ =
        (folder_of(target_) / temporary_template(target_.filename().string(), TemporaryKind{tag}))
            .string();
    if (templ.size() > RemovedOnSignal::kLongestPath) {
        throw ToolError(display_ + ": the name is too long");
    }
    fd_ = mkostemp(templ.data(), O_CLOEXEC);
    if (fd_ < 0) {
        throw system_error("cannot create a temporary file beside " + display_, errno);
    }
    temp_ = templ;
    folder_index::added(temp_.parent_path(), temp_.filename().string());
    removal_.arm(temp_);
    // Held until the descriptor is closed, also by a SIGKILL: a writer that is gone holds none.
    flock(fd_, LOCK_EX | LOCK_NB);
}

AtomicReplacement::~AtomicReplacement() {
    discard();
}

void AtomicReplacement::write_at(std::uint64_t offset, const void* data, std::size_t size) {
    if (!pwrite_all(fd_, data, size, offset)) {
        throw system_error("writing " + display_, errno);
    }
}

void AtomicReplacement::commit(const Finish& finish) {
    try {
        const bool had_file = old_ && S_ISREG(old_->st_mode);
        if (had_file) {
            // Owner and group as they were where we may set them (else the group alone, else
            // the file is ours, as any rewrite would make it); the mode after it, since a change
            // of owner clears the set-id bits.
            if (fchown(fd_, old_->st_uid, old_->st_gid) != 0) {
                [[maybe_unused]] const int group_kept =
                    fchown(fd_, static_cast<uid_t>(-1), old_->st_gid);
            }
            if (fchmod(fd_, old_->st_mode & 07777) != 0) {
                throw system_error("setting the permissions of " + display_, errno);
            }
        } else if (fchmod(fd_, default_mode()) != 0) {
            throw system_error("setting the permissions of " + display_, errno);
        }
        if (finish.keep_times && had_file) {
            const struct timespec times[2] = {old_->st_atim, old_->st_mtim};
            if (futimens(fd_, times) != 0) {
                throw system_error("keeping the date of " + display_, errno);
            }
        }
        if (finish.durable && fsync(fd_) != 0) {
            throw system_error("writing " + display_ + " to disk", errno);
        }
        // Renamed while still open, so that the file is locked until it has its name.
        const bool renamed = finish.replace ? std::rename(temp_.c_str(), target_.c_str()) == 0
                                            : rename_no_replace(temp_.c_str(), target_.c_str());
        if (!renamed) {
            throw system_error("replacing " + display_, errno);
        }
        removal_.disarm();
        folder_index::removed(temp_.parent_path(), temp_.filename().string());
        folder_index::added(target_.parent_path(), target_.filename().string());
        temp_.clear();
        renamed_ = true;
    } catch (...) {
        discard();
        throw;
    }
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) {
        // Data a network file system could not write after all. A new file goes again.
        const int err = errno;
        if (!finish.replace && unlink(target_.c_str()) == 0) {
            folder_index::removed(target_.parent_path(), target_.filename().string());
            renamed_ = false;
        }
        throw system_error("writing " + display_, err);
    }
    if (finish.durable) {
        sync_folder(folder_of(target_), display_);
    }
}

void AtomicReplacement::discard() noexcept {
    if (!temp_.empty()) {
        // Removed while still open and locked.
        if (unlink(temp_.c_str()) == 0) {
            folder_index::removed(temp_.parent_path(), temp_.filename().string());
        }
        removal_.disarm();
        temp_.clear();
    }
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

bool rename_no_replace(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without RENAME_NOREPLACE: link() refuses an existing name just as well.
    if (link(from, to) != 0) {
        return false;
    }
    unlink(from);
    return true;
}

void sync_folder(const std::filesystem::path& folder, const std::string& display) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        throw system_error("syncing the folder of " + display, errno);
    }
    const int rc = fsync(fd);
    const int err = errno;
    close(fd);
    if (rc != 0 && err != EINVAL && err != EROFS) {
        throw system_error("syncing the folder of " + display, err);
    }
}

void remove_abandoned_among_kept(const std::filesystem::path& folder, const TemporaryKind& kind,
                                 std::string_view leaf) {
    std::vector<std::string> removed;
    remove_abandoned_temporaries(folder, kind, leaf, folder_index::names(folder), &removed);
    for (const std::string& name : removed) {
        folder_index::removed(folder, name);
    }
}

}  // namespace velmor
