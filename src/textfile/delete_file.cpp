// SPDX-License-Identifier: MIT
#include "textfile/delete_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos_path.h"
#include "dos/file_failure.h"
#include "dos/folder_index.h"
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

// Every entry of `folder` named `leaf` without regard to case: a Linux folder can hold
// FILE_ID.DIZ and file_id.diz side by side, and DOS knew them as one. The name as written when
// the folder cannot be listed.
std::vector<std::filesystem::path> same_name_entries(const std::filesystem::path& folder,
                                                     std::string_view leaf) {
    std::vector<std::filesystem::path> found;
    for (const std::string& name : same_dos_names(folder, leaf)) {
        found.push_back(folder / name);
    }
    if (found.empty()) {
        found.push_back(find_dos_entry(folder, leaf));
    }
    return found;
}

// Throws the failure that deleting `host` would meet before anything is deleted.
void check_deletable(OpenFiles& files, const std::filesystem::path& host, const std::string& name) {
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
}

}  // namespace

void delete_file(OpenFiles& files, std::string_view dos_name) {
    const std::string name(dos_name);
    const DosLocation location = resolve_dos_folder(dos_name, NameUse::Delete);
    const std::vector<std::filesystem::path> targets =
        has_dos_wildcard(location.leaf) ? matching_files(location.folder, location.leaf)
                                        : same_name_entries(location.folder, location.leaf);
    if (targets.empty()) {
        throw FileFailure(FileError::FileNotFound, name);
    }
    for (const std::filesystem::path& target : targets) {
        check_deletable(files, target, name);
    }
    for (const std::filesystem::path& target : targets) {
        if (unlink(target.c_str()) != 0) {
            throw FileFailure(file_error_from_errno(errno), name);
        }
        folder_index::removed(target.parent_path(), target.filename().string());
    }
}

}  // namespace velmor
