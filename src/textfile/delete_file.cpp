#include "textfile/delete_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos_path.h"
#include "dos/file_failure.h"
#include "dos/read_only.h"
#include "textfile/open_files.h"

namespace velmor {

namespace {

// The files of `folder` (anything but a folder) whose names match the DOS pattern.
std::vector<std::filesystem::path> matching_files(const std::filesystem::path& folder,
                                                  std::string_view pattern) {
    std::vector<std::filesystem::path> found;
    for (const std::string& name : match_dos_folder(folder, pattern)) {
        const std::filesystem::path path = folder / name;
        struct stat info {};
        if (lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
            found.push_back(path);
        }
    }
    return found;
}

void delete_one(OpenFiles& files, const std::filesystem::path& host, std::string_view dos_name) {
    const std::string name(dos_name);
    struct stat info {};
    if (lstat(host.c_str(), &info) != 0) {
        throw FileFailure(file_error_from_errno(errno), name);
    }
    if (S_ISDIR(info.st_mode) || is_dos_read_only(info)) {
        throw FileFailure(FileError::AccessDenied, name);
    }
    if (files.find(FileIdentity::of(info)) != nullptr) {
        throw FileFailure(FileError::AlreadyOpen, name);
    }
    if (unlink(host.c_str()) != 0) {
        throw FileFailure(file_error_from_errno(errno), name);
    }
}

}  // namespace

void delete_file(OpenFiles& files, std::string_view dos_name) {
    const DosLocation location = resolve_dos_folder(dos_name, NameUse::Delete);
    if (!has_dos_wildcard(location.leaf)) {
        delete_one(files, find_dos_entry(location.folder, location.leaf), dos_name);
        return;
    }
    const std::vector<std::filesystem::path> targets =
        matching_files(location.folder, location.leaf);
    if (targets.empty()) {
        throw FileFailure(FileError::FileNotFound, std::string(dos_name));
    }
    for (const std::filesystem::path& target : targets) {
        delete_one(files, target, dos_name);
    }
}

}  // namespace velmor
