// SPDX-License-Identifier: MIT
#include "posix/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <optional>

#include "posix/posix_io.h"

namespace velmor {

namespace {

constexpr std::size_t kUniquePart = 6;
constexpr std::size_t kMaxPidDigits = 10;
constexpr std::size_t kMaxStartDigits = 19;
// The start time is the 22nd field of /proc/PID/stat, the 20th after the command's ")".
constexpr int kStartField = 20;

// The start time of process `pid` (clock ticks since boot), or nothing when it cannot be read.
std::optional<std::uint64_t> start_time_of(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::string text;
    if (!fd || !read_to_end(fd.get(), text, 4096)) {
        return std::nullopt;
    }
    std::size_t at = text.rfind(')');
    if (at == std::string::npos) {
        return std::nullopt;
    }
    for (int field = 0; field < kStartField; ++field) {
        at = text.find(' ', at + 1);
        if (at == std::string::npos) {
            return std::nullopt;
        }
    }
    std::uint64_t start = 0;
    std::size_t digits = 0;
    for (std::size_t i = at + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        start = start * 10 + static_cast<std::uint64_t>(text[i] - '0');
        ++digits;
    }
    if (digits == 0 || digits > kMaxStartDigits) {
        return std::nullopt;
    }
    return start;
}

bool is_unique_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Takes the decimal number at the end of `text`, after a '-', off it: at most `max_digits`, no
// leading zero (a start time not known is 0).
std::optional<std::uint64_t> take_number(std::string_view& text, std::size_t max_digits) {
    std::size_t digits = 0;
    while (digits < text.size() && digits <= max_digits && text[text.size() - digits - 1] >= '0' &&
           text[text.size() - digits - 1] <= '9') {
        ++digits;
    }
    if (digits == 0 || digits > max_digits || digits == text.size() ||
        text[text.size() - digits - 1] != '-' ||
        (digits > 1 && text[text.size() - digits] == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text.substr(text.size() - digits)) {
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    text.remove_suffix(digits + 1);
    return value;
}

// The writer named by a temporary file of `kind` for `leaf` (any leaf when empty), or nothing
// when the name is not of exactly that shape.
std::optional<WriterId> writer_of(std::string_view name, const TemporaryKind& kind,
                                  std::string_view leaf) {
    if (name.size() <= kUniquePart + 1 || name[name.size() - kUniquePart - 1] != '-') {
        return std::nullopt;
    }
    for (const char c : name.substr(name.size() - kUniquePart)) {
        if (!is_unique_char(c)) {
            return std::nullopt;
        }
    }
    name.remove_suffix(kUniquePart + 1);
    const std::optional<std::uint64_t> start = take_number(name, kMaxStartDigits);
    const std::optional<std::uint64_t> pid =
        start ? take_number(name, kMaxPidDigits) : std::nullopt;
    if (!pid || *pid > static_cast<std::uint64_t>(INT32_MAX)) {
        return std::nullopt;
    }
    const std::string tail = "." + std::string(kind.tag);
    if (!name.ends_with(tail)) {
        return std::nullopt;
    }
    name.remove_suffix(tail.size());
    if (kind.hidden) {
        if (!name.starts_with('.')) {
            return std::nullopt;
        }
        name.remove_prefix(1);
    }
    if (name.empty() || (!leaf.empty() && name != leaf.substr(0, kLeafBytes))) {
        return std::nullopt;
    }
    return WriterId{static_cast<pid_t>(*pid), *start};
}

}  // namespace

const WriterId& this_writer() {
    static WriterId self;
    static bool asked = false;
    // A child made by fork() is a writer of its own.
    [[maybe_unused]] static const bool asked_again_in_children =
        pthread_atfork(nullptr, nullptr, [] { asked = false; }) == 0;
    if (!asked) {
        self = WriterId{getpid(), start_time_of(getpid()).value_or(0)};
        asked = true;
    }
    return self;
}

std::string temporary_template(std::string_view leaf, const TemporaryKind& kind) {
    const WriterId& self = this_writer();
    std::string name = kind.hidden ? "." : "";
    name.append(leaf.substr(0, kLeafBytes))
        .append(".")
        .append(kind.tag)
        .append("-")
        .append(std::to_string(self.pid))
        .append("-")
        .append(std::to_string(self.start))
        .append("-XXXXXX");
    return name;
}

bool writer_gone(const WriterId& writer) {
    if (writer.pid <= 0) {
        return false;
    }
    if (kill(writer.pid, 0) != 0 && errno == ESRCH) {
        return true;
    }
    if (writer.start == 0) {
        return false;  // a process of that id runs, and the name does not say when it started
    }
    const std::optional<std::uint64_t> start = start_time_of(writer.pid);
    return start && *start != writer.start;
}

namespace {

// Removes the entry `name` of the folder `dir_fd` when it is a temporary file of `kind` (for
// `leaf`) proven abandoned; whether it did.
bool remove_if_abandoned(int dir_fd, const char* name, const TemporaryKind& kind,
                         std::string_view leaf) {
    const WriterId& self = this_writer();
    const std::optional<WriterId> writer = writer_of(name, kind, leaf);
    if (!writer || (writer->pid == self.pid && writer->start == self.start) ||
        !writer_gone(*writer)) {
        return false;
    }
    const UniqueFd fd(openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat held {};
    if (!fd || fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != geteuid() ||
        flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        return false;
    }
    // Still the file the checks were made on, not one renamed over it meanwhile.
    struct stat named {};
    return fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
           named.st_ino == held.st_ino && unlinkat(dir_fd, name, 0) == 0;
}

// `name` noted as removed in `removed`, when given and there is room.
void note_removed(std::vector<std::string>* removed, const char* name) noexcept {
    if (removed != nullptr) {
        try {
            removed->emplace_back(name);
        } catch (...) {
            removed->clear();
        }
    }
}

}  // namespace

void remove_abandoned_temporaries(const std::filesystem::path& folder, const TemporaryKind& kind,
                                  std::string_view leaf, const std::vector<std::string>* names,
                                  std::vector<std::string>* removed) noexcept {
    if (names != nullptr) {
        const UniqueFd dir_fd(
            open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir_fd) {
            for (const std::string& name : *names) {
                if (remove_if_abandoned(dir_fd.get(), name.c_str(), kind, leaf)) {
                    note_removed(removed, name.c_str());
                }
            }
        }
        return;
    }
    const UniqueDir dir(opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir) {
        return;
    }
    while (const dirent* entry = readdir(dir.get())) {
        if (remove_if_abandoned(dirfd(dir.get()), entry->d_name, kind, leaf)) {
            note_removed(removed, entry->d_name);
        }
    }
}

bool swept_already(const std::filesystem::path& folder, const std::string& swept) {
    struct stat named {};
    struct stat here {};
    return !swept.empty() && stat(swept.c_str(), &named) == 0 &&
           stat(folder.empty() ? "." : folder.c_str(), &here) == 0 && named.st_dev == here.st_dev &&
           named.st_ino == here.st_ino;
}

}  // namespace velmor
