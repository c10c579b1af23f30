// SPDX-License-Identifier: MIT
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "posix/temporary_files.h"
#include "tools/common/removed_on_signal.h"

namespace velmor {

// Replaces one file as a whole, so that nothing is ever lost: the new content goes to a
// temporary file in the same folder, which is fsync'ed and renamed over the old file, and then
// the folder is fsync'ed. Until commit() the old file is untouched. An error, a destructor
// without commit(), or SIGHUP/SIGINT/SIGQUIT/SIGTERM removes the temporary file; after a SIGKILL
// the old file is still whole, and the temporary file that stays behind (".NAME.TAG-PID-START-
// XXXXXX", see temporary_files.h) is removed by the next remove_abandoned_temporaries there. The
// temporary file is locked from its making until it is renamed into place or removed.
class AtomicReplacement {
  public:
    struct Finish {
        bool keep_times = false;  // the new file gets the old file's access and modification times
        bool durable = true;      // fsync the file before the rename and the folder after it
        bool replace = true;      // false: fail with "exists" when the target appeared meanwhile
    };

    // `target` is the host path to replace or create; `display` names it in messages; `tag` is
    // the program's name, for the temporary file's. Throws ToolError.
    AtomicReplacement(std::filesystem::path target, std::string display, std::string_view tag);
    // The same when the caller has just looked at `target` (lstat): `found` is what it found,
    // nothing when there was no such file.
    AtomicReplacement(std::filesystem::path target, std::string display, std::string_view tag,
                      const std::optional<struct stat>& found);
    ~AtomicReplacement();
    AtomicReplacement(const AtomicReplacement&) = delete;
    AtomicReplacement& operator=(const AtomicReplacement&) = delete;

    int fd() const { return fd_; }
    const std::filesystem::path& temp_path() const { return temp_; }
    // True once the new file has been renamed into place (even when the folder sync then failed).
    [[nodiscard]] bool renamed() const { return renamed_; }
    // The file being replaced (lstat at construction), when there was one.
    const std::optional<struct stat>& old_file() const { return old_; }

    // Writes all of `size` bytes at `offset` of the temporary file. Throws ToolError.
    void write_at(std::uint64_t offset, const void* data, std::size_t size);

    // Sets the permissions (and owner, where allowed) of the old file, or the default ones for a
    // new file, then the times, syncs, renames and syncs the folder. Throws ToolError; on a throw
    // before the rename (see renamed()) the old file is untouched and the temporary file is gone.
    void commit(const Finish& finish);

    // Removes the temporary file; the old file stays as it was.
    void discard() noexcept;

  private:
    void make_temporary(std::string_view tag);

    std::filesystem::path target_;
    std::string display_;
    std::filesystem::path temp_;
    RemovedOnSignal removal_;
    int fd_ = -1;
    bool renamed_ = false;
    std::optional<struct stat> old_;
};

// Renames `from` to `to` unless `to` exists (false, errno EEXIST). False with errno set on a
// failure.
bool rename_no_replace(const char* from, const char* to);

// The permissions of a new file: 0666 less the umask.
mode_t default_mode();

// fsync of a folder, so that a rename in it is on disk. Throws ToolError.
void sync_folder(const std::filesystem::path& folder, const std::string& display);

// The temporary files of `kind` (for `leaf`) that killed writers left in `folder` removed
// (remove_abandoned_temporaries): run in process by velmor, among the names the run read already
// (folder_index), which are kept up to date with what goes.
void remove_abandoned_among_kept(const std::filesystem::path& folder, const TemporaryKind& kind,
                                 std::string_view leaf = {});

}  // namespace velmor
