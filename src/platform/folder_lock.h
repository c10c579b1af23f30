#pragma once

#include <functional>
#include <utility>

#include "posix/posix_io.h"

namespace velmor {

// An exclusive lock on the current folder, on the folder itself (no lock file is left behind),
// held for one run: two runs in one folder would share one FILE_ID.DIZ. Not handed to the
// commands the run starts. A folder that cannot be locked at all (one that cannot be opened, a
// file system without locks) is used unlocked.
class FolderLock {
  public:
    // Takes the lock on the current folder. When another run holds it, `waiting` is called once
    // and the lock is waited for.
    static FolderLock on_current_folder(const std::function<void()>& waiting);

  private:
    explicit FolderLock(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

}  // namespace velmor
