// SPDX-License-Identifier: MIT
#include "area/archive_job.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "area/archive_look.h"
#include "area/area_scan.h"
#include "area/single_run.h"
#include "common/archive_words.h"
#include "dos/dos_name_case.h"
#include "dos/dos_path.h"
#include "platform/commands/command_runner.h"
#include "platform/date/today.h"
#include "platform/lock/folder_lock.h"
#include "posix/posix_io.h"
#include "posix/temporary_files.h"
#include "run/command_tail.h"
#include "run/config_folder.h"

namespace velmor {

namespace {

using Kind = ArchiveResult::Kind;

// A working folder's tag: eight hexadecimal digits, in its name and, once it is used again for
// another archive, in this attribute of it where the file system has them.
constexpr std::size_t kTagLength = 8;
constexpr const char* kTagDigits = "0123456789abcdef";
constexpr const char* kArchiveTagAttribute = "user.velmor-area.archive";

// A run's command tail is "..\NAME /NP": the archive one folder up, and the option.
constexpr std::string_view kUp = "..";
constexpr std::string_view kNoPause = " /NP";

bool is_absolute_dos(std::string_view name) {
    return !name.empty() &&
           (name.front() == '\\' || name.front() == '/' || (name.size() > 1 && name[1] == ':'));
}

std::optional<struct stat> file_info(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return info;
}

std::optional<std::uint64_t> size_of(const std::string& path) {
    const std::optional<struct stat> info = file_info(path);
    if (!info) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info->st_size);
}

// The day of a file's modification time, in local time as the board's clock shows it.
Date date_of(const timespec& time) {
    struct tm local {};
    if (localtime_r(&time.tv_sec, &local) == nullptr) {
        return Date{1980, 1, 1};
    }
    return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// Whether another program holds the archive locked for an update (pkzip does, while it
// writes): a shared lock tried and given back at once, never waited for.
bool being_updated(const std::string& name) {
    const UniqueFd fd(open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        return false;
    }
    if (flock(fd.get(), LOCK_SH | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK;
    }
    flock(fd.get(), LOCK_UN);
    return false;
}

// The environment of a run `up` folders below the archive's folder: velmor-area's own, with
// VELMOR as a single run in the archive's folder would have it.
std::vector<std::string> run_environment(const AreaSetup& setup, const AreaLook& look,
                                         const std::string& up) {
    constexpr std::string_view kVelmor = "VELMOR=";
    std::vector<std::string> entries;
    for (const std::string& entry : setup.environment.entries()) {
        if (!entry.starts_with(kVelmor)) {
            entries.push_back(entry);
        }
    }
    entries.push_back(std::string(kVelmor) + velmor_from_below(look.config_dir, up));
    return entries;
}

// What the look found of the archive's folder, for a run `up` folders below it, so that the run
// does not read the whole folder again: the folder of the list's names as a single run there
// would have it, and the folder's temporaries gone, the kept description not there and the
// entry a single run takes for the upper-cased name, as the look found them.
RunHints run_hints(const AreaLook& look, const std::string& name, const std::string& up) {
    RunHints hints;
    hints.list_folder = up;
    // The archive's folder, one up from the run (a dry run's copy too, in a new folder).
    hints.swept_folder = kUp;
    if (name != dos_upper(name)) {
        hints.archive_entry = name;
    }
    if (look.no_kept_description) {
        hints.no_kept_description =
            kept_description_name(dos_upper(std::string(kUp) + "\\" + name));
    }
    return hints;
}

// Copies `from` to `to` with its mode, for a dry run to work on.
bool copy_file(const std::string& from, const std::string& to, std::string& why) {
    std::error_code error;
    std::filesystem::copy_file(from, to, error);
    if (!error) {
        std::filesystem::permissions(to, std::filesystem::status(from, error).permissions(),
                                     std::filesystem::perm_options::replace, error);
    }
    if (error) {
        why = error.message();
        return false;
    }
    return true;
}

ArchiveResult failed(std::string reason) {
    ArchiveResult result;
    result.kind = Kind::Failed;
    result.reason = std::move(reason);
    return result;
}

std::string start_failure(int error) {
    return "velmor could not be started: " + std::string(std::strerror(error));
}

// Why a run that did not end well failed, as a single run in the archive's folder says it.
std::string single_run_reason(const SingleRunEnd& end, const std::string& name) {
    std::string reason =
        end.reason.empty() ? "velmor ended with " + std::to_string(end.exit_code) : end.reason;
    // The run named the archive from its working folder; a single run in the archive's folder
    // names it without the way there.
    const std::string seen = std::string(kUp) + "\\" + dos_upper(name);
    std::size_t shorter = 0;
    for (std::size_t at = reason.find(seen); at != std::string::npos; at = reason.find(seen, at)) {
        reason.erase(at, kUp.size() + 1);
        shorter += kUp.size() + 1;
    }
    // A command line over the limit is shown as that single run's: its length is the length of
    // the line shown.
    if (shorter != 0 && reason.starts_with(kCommandLineTooLong)) {
        const char* const digits = reason.data() + kCommandLineTooLong.size();
        std::size_t length = 0;
        const auto [stop, error] = std::from_chars(digits, reason.data() + reason.size(), length);
        if (error == std::errc() && length >= shorter) {
            reason.replace(kCommandLineTooLong.size(), static_cast<std::size_t>(stop - digits),
                           std::to_string(length - shorter));
        }
    }
    if (end.exit_code > 128 && end.exit_code != 130) {
        reason = "ended by signal " + std::to_string(end.exit_code - 128) + ": " + reason;
    }
    return reason;
}

const std::string& lock_folder() {
    static const std::string folder = FolderLock::shared_lock_folder();
    return folder;
}

// The folders a run of the working folder at `path` may hold locked: the working folder, and a
// dry run's folder below it, while they are folders.
std::vector<std::string> run_folders(const std::string& path) {
    std::vector<std::string> folders;
    for (std::string held : {path, path + "/" + std::string(kDryRunFolder)}) {
        struct stat info {};
        if (lstat(held.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            break;  // nothing there for a run to work in
        }
        folders.push_back(std::move(held));
    }
    return folders;
}

}  // namespace

std::string velmor_from_below(const std::string& config_dir, const std::string& up) {
    if (config_dir.empty()) {
        return up;
    }
    // The folder without the backslash the run puts after it.
    const std::string folder = config_dir.substr(0, config_dir.size() - 1);
    return is_absolute_dos(folder) ? folder : up + "\\" + folder;
}

std::optional<std::string> name_refusal(const std::string& name, const PreparedForm& form) {
    if (name.find(' ') != std::string::npos) {
        return "a blank in its name, where a single run's name ends";
    }
    if (name.find('\\') != std::string::npos) {
        return "a backslash in the name: a single run takes it for a folder";
    }
    const std::size_t tail = kUp.size() + 1 + name.size() + kNoPause.size();
    if (tail > kMaxCommandTail) {
        return "the command tail ..\\" + name + std::string(kNoPause) + " is " +
               std::to_string(tail) + " characters, over the " + std::to_string(kMaxCommandTail) +
               " a command tail holds";
    }
    // The tail is upper-cased, and the name found without regard to case: another entry that
    // matches it exactly, or first, is what a single run takes.
    const auto found = form.archive_entries.find(dos_upper(name));
    const std::string taken = found != form.archive_entries.end()
                                  ? found->second
                                  : find_dos_entry("", dos_upper(name)).filename().string();
    if (taken != name) {
        return "a single run takes " + taken + " for this name";
    }
    return std::nullopt;
}

PreparedForm folder_form(const AreaSetup& setup) {
    return prepared_form(read_config_dir(setup.environment, setup.system_config_folder),
                         setup.replace_tags);
}

AreaLook look_at_archive(const std::string& name, const AreaSetup& setup,
                         const PreparedForm& form) {
    AreaLook look;
    if (const std::optional<struct stat> info = file_info(name)) {
        look.size_before = static_cast<std::uint64_t>(info->st_size);
        look.modified = info->st_mtim;
    }
    look.config_dir = form.config_dir;
    look.no_kept_description = !form.descriptions.contains(kept_description_name(dos_upper(name)));
    if (!look.size_before) {
        look.result = failed("no longer a file");
    } else if (const std::optional<std::string> refused = name_refusal(name, form)) {
        look.result = failed(*refused);
    } else if (being_updated(name)) {
        look.result = failed("being updated by another program");
    } else if (already_prepared(name, form)) {
        ArchiveResult result;
        result.kind = Kind::AlreadyPrepared;
        result.size_after = look.size_before;
        if (setup.listing) {
            result.listing = listing_entry(name, *result.size_after, date_of(look.modified),
                                           archive_description(name).value_or(""), setup.charset,
                                           setup.listing_format);
        }
        look.result = std::move(result);
    }
    if (look.result) {
        look.result->size_before = look.size_before;
    }
    return look;
}

ArchiveJob::ArchiveJob(const std::string& folder, const std::string& name, const AreaLook& look,
                       const AreaSetup& setup, RunLauncher& launcher, const std::string& work,
                       const std::string& why)
    : folder_(folder),
      name_(name),
      size_before_(look.size_before),
      modified_(look.modified),
      dry_run_(setup.dry_run),
      listing_(setup.listing),
      listing_format_(setup.listing_format),
      charset_(setup.charset),
      archive_(shown_path(folder, name)) {
    if (work.empty()) {
        refusal_ = "no working folder could be made here: " + why;
        return;
    }
    const std::string work_path = shown_path(folder, work);
    // A dry run works on a copy one folder further down, the same way round.
    std::string run_folder = work_path;
    std::string up(kUp);
    if (setup.dry_run) {
        archive_ = work_path + "/" + name;
        run_folder = work_path + "/" + std::string(kDryRunFolder);
        up = std::string(kUp) + "\\" + std::string(kUp);
        std::string why;
        if (mkdir(run_folder.c_str(), 0700) != 0) {
            why = std::strerror(errno);
        } else {
            copy_file(shown_path(folder, name), archive_, why);
        }
        if (!why.empty()) {
            refusal_ = "no copy to try it on: " + why;
            return;
        }
    }
    // The re-tag option goes to the run as a user types it, before the archive's name.
    std::vector<std::string> options;
    if (setup.replace_tags) {
        options = {"--replace-tags", *setup.replace_tags};
    }
    run_ = launcher.start(run_folder, std::string(kUp) + "\\" + name,
                          run_environment(setup, look, up), run_hints(look, name, up), options);
    if (run_.start_error != 0) {
        refusal_ = start_failure(run_.start_error);
    }
}

bool ArchiveJob::read_output() {
    char buffer[8192];
    const ssize_t n = read_some(run_.output.get(), buffer, sizeof buffer);
    if (n <= 0) {
        return false;
    }
    lines_.take(std::string_view(buffer, static_cast<std::size_t>(n)));
    return true;
}

ArchiveResult ArchiveJob::finish() {
    ArchiveResult result;
    if (!refusal_.empty()) {
        result = failed(refusal_);
    } else {
        const SingleRunEnd end = end_single(run_, lines_);
        if (end.start_error != 0) {
            result = failed(start_failure(end.start_error));
        } else if (end.exit_code == 0) {
            result.kind = Kind::Prepared;
            // Preparing is no upload: the archive keeps the time it had, which boards take for
            // its upload date, and a board's scan for new files does not list it again.
            const timespec times[2] = {{0, UTIME_OMIT}, modified_};
            if (!dry_run_ &&
                utimensat(AT_FDCWD, archive_.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
                result = failed(std::string("prepared, but its time could not be kept: ") +
                                std::strerror(errno));
            }
            result.size_after = size_of(archive_);
            if (listing_ && result.size_after) {
                result.listing = listing_entry(name_, *result.size_after, date_of(modified_),
                                               archive_description(archive_).value_or(""), charset_,
                                               listing_format_);
            }
        } else {
            result = failed(single_run_reason(end, name_));
        }
    }
    result.size_before = size_before_;
    return result;
}

std::string working_folder_tag(const std::string& name) {
    // FNV-1a: another archive of the same tag is only skipped while this one's run lives.
    std::uint32_t hash = 2166136261U;
    for (const char c : name) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619U;
    }
    char text[9];
    std::snprintf(text, sizeof text, "%08x", hash);
    return text;
}

std::optional<std::string> tag_of_working_folder(const std::string& work) {
    const std::string_view prefix(kWorkingFolderPrefix);
    if (!work.starts_with(prefix) || work.size() <= prefix.size() + kTagLength ||
        work[prefix.size() + kTagLength] != '-') {
        return std::nullopt;
    }
    std::string tag = work.substr(prefix.size(), kTagLength);
    if (tag.find_first_not_of(kTagDigits) != std::string::npos) {
        return std::nullopt;
    }
    return tag;
}

WorkingFolder make_working_folder(const std::string& folder, const std::string& name,
                                  std::string& why) {
    std::string path = shown_path(
        folder, std::string(kWorkingFolderPrefix) + working_folder_tag(name) + "-XXXXXX");
    struct stat info {};
    if (mkdtemp(path.data()) == nullptr || lstat(path.c_str(), &info) != 0) {
        why = std::strerror(errno);
        return {};
    }
    return WorkingFolder{std::filesystem::path(path).filename().string(), info.st_dev, info.st_ino};
}

bool retag_working_folder(const std::string& folder, WorkingFolder& work, const std::string& name) {
    const std::optional<std::string> tag = tag_of_working_folder(work.name);
    const std::string wanted = working_folder_tag(name);
    if (!tag) {
        return false;
    }
    const std::string path = shown_path(folder, work.name);
    // Written on the folder itself where the file system keeps such attributes: a new name would
    // wait for the area folder, which every run in it writes in too, once for every archive.
    if (lsetxattr(path.c_str(), kArchiveTagAttribute, wanted.data(), wanted.size(), 0) == 0) {
        return true;
    }
    // Else the name says it, and no older attribute may say otherwise.
    if (lremovexattr(path.c_str(), kArchiveTagAttribute) != 0 && errno != ENODATA &&
        errno != ENOTSUP) {
        return false;
    }
    if (*tag == wanted) {
        return true;
    }
    std::string renamed = work.name;
    renamed.replace(std::string_view(kWorkingFolderPrefix).size(), wanted.size(), wanted);
    // Never over another folder of that name, which may be another run's.
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, shown_path(folder, renamed).c_str(),
                  RENAME_NOREPLACE) != 0) {
        return false;
    }
    work.name = std::move(renamed);
    return true;
}

std::optional<std::string> archive_tag_of_working_folder(const std::string& folder,
                                                         const std::string& work) {
    char text[kTagLength];
    const ssize_t n =
        lgetxattr(shown_path(folder, work).c_str(), kArchiveTagAttribute, text, sizeof text);
    if (n == static_cast<ssize_t>(sizeof text)) {
        const std::string tag(text, sizeof text);
        if (tag.find_first_not_of(kTagDigits) == std::string::npos) {
            return tag;
        }
    }
    return tag_of_working_folder(work);
}

bool still_working_folder(const std::string& folder, const WorkingFolder& work) {
    struct stat info {};
    return lstat(shown_path(folder, work.name).c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_dev == work.device && info.st_ino == work.inode && info.st_uid == geteuid() &&
           (info.st_mode & 07777) == 0700;
}

std::optional<std::vector<FolderLock>> lock_working_folder(const std::string& path) {
    LockWait no_wait;
    no_wait.limit = std::chrono::milliseconds(0);
    std::vector<FolderLock> locks;
    for (const std::string& held : run_folders(path)) {
        FolderLock lock = FolderLock::take(held, lock_folder(), no_wait);
        if (lock.state() != FolderLock::State::Held) {
            return std::nullopt;
        }
        locks.push_back(std::move(lock));
    }
    return locks;
}

bool working_folder_free(const std::string& path) {
    const std::vector<std::string> folders = run_folders(path);
    return std::ranges::all_of(
        folders, [](const std::string& held) { return FolderLock::free(held, lock_folder()); });
}

bool keep_working_folder(const std::string& folder, const WorkingFolder& work, std::string& why) {
    const std::string path = shown_path(folder, work.name);
    // Only velmor-area starts a run in its working folder, and none is started there before this
    // has answered: a look at the lock is enough to keep it. It is held to remove the folder.
    std::error_code error;
    if (working_folder_free(path) && still_working_folder(folder, work) &&
        std::filesystem::is_empty(path, error) && !error) {
        return true;
    }
    const auto locks = lock_working_folder(path);
    if (!locks) {
        why = "its working folder " + work.name + " stays: " + std::string(kStillWorking);
        return false;
    }
    std::filesystem::remove_all(path, error);
    if (error) {
        why = "its working folder " + work.name + " stays: " + error.message();
    }
    return false;
}

bool remove_working_folder(const std::string& folder, const std::string& work, std::string& why) {
    const std::string path = shown_path(folder, work);
    const auto locks = lock_working_folder(path);
    if (!locks) {
        why = std::string(kStillWorking);
        return false;
    }
    if (rmdir(path.c_str()) == 0) {
        return true;
    }
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error) {
        why = error.message();
        return false;
    }
    return true;
}

}  // namespace velmor
