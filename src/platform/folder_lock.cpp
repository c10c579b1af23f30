#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace velmor {

namespace {

bool lock(int fd, int how) {
    int result = 0;
    do {
        result = flock(fd, how);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

}  // namespace

FolderLock FolderLock::on_current_folder(const std::function<void()>& waiting) {
    UniqueFd fd(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        return FolderLock(UniqueFd());
    }
    if (lock(fd.get(), LOCK_EX | LOCK_NB)) {
        return FolderLock(std::move(fd));
    }
    if (errno != EWOULDBLOCK) {
        return FolderLock(UniqueFd());
    }
    waiting();
    if (!lock(fd.get(), LOCK_EX)) {
        return FolderLock(UniqueFd());
    }
    return FolderLock(std::move(fd));
}

}  // namespace velmor
