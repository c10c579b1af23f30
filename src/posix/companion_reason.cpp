// SPDX-License-Identifier: MIT
#include "posix/companion_reason.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace velmor {

namespace {

// A reason is one line; anything past this is not read.
constexpr std::size_t kLongestReason = 4096;

}  // namespace

std::string CompanionReasons::start() {
    fd_.reset();
    // In memory first: a file made and unlinked in a folder for every command cost a file
    // system's inode each, which every other run's file in that folder then waited for.
    if (UniqueFd memory(memfd_create("velmor-reason", MFD_CLOEXEC));
        memory && fchmod(memory.get(), 0600) == 0) {
        fd_ = std::move(memory);
        return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd_.get());
    }
    const char* folder = std::getenv("TMPDIR");
    const std::string name = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                             "/velmor-reason-XXXXXX";
    std::vector<char> pattern(name.begin(), name.end());
    pattern.push_back('\0');
    UniqueFd fd(mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd) {
        return {};
    }
    unlink(pattern.data());
    fd_ = std::move(fd);
    return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd_.get());
}

std::optional<std::string> CompanionReasons::last() const {
    if (!fd_) {
        return std::nullopt;
    }
    std::string words(kLongestReason, '\0');
    const ssize_t got = pread(fd_.get(), words.data(), words.size(), 0);
    if (got <= 0) {
        return std::nullopt;
    }
    words.resize(static_cast<std::size_t>(got));
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r')) {
        words.pop_back();
    }
    const std::size_t line = words.find_last_of('\n');
    if (line != std::string::npos) {
        words.erase(0, line + 1);
    }
    return words.empty() ? std::nullopt : std::optional(words);
}

void leave_companion_reason(std::string_view words) {
    const char* path = std::getenv(kInternalReasonFile);
    if (path == nullptr || *path == '\0') {
        return;
    }
    const UniqueFd fd(open(path, O_WRONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (!fd || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        ftruncate(fd.get(), 0) != 0) {
        return;
    }
    std::string line(words);
    line += '\n';
    (void)!pwrite(fd.get(), line.data(), line.size(), 0);
}

}  // namespace velmor
