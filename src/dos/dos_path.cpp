// SPDX-License-Identifier: MIT
#include "dos/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_name_case.h"
#include "dos/file_failure.h"
#include "dos/folder_index.h"
#include "posix/posix_io.h"

namespace velmor {

namespace {

constexpr std::string_view kBadNameChars = "\"+,;<=>[]|";

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

bool has_drive_letter(std::string_view name) {
    return name.size() >= 2 && name[1] == ':' && is_dos_letter(name[0]);
}

// The folder and file components of a name without its drive letter; empty components between
// doubled separators are left out, but an empty last component is kept (it is the file name).
std::vector<std::string_view> split_components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || is_separator(path[i])) {
            std::string_view part = path.substr(start, i - start);
            if (!part.empty() || i == path.size()) {
                parts.push_back(part);
            }
            start = i + 1;
        }
    }
    return parts;
}

FileFailure failure(FileError kind, std::string_view name) {
    return {kind, std::string(name)};
}

std::string_view without_drive(std::string_view name) {
    return has_drive_letter(name) ? name.substr(2) : name;
}

}  // namespace

bool is_valid_dos_name(std::string_view name, NameUse use) {
    if (name.empty() || name.size() >= PATH_MAX) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool misplaced_colon = c == ':' && !(i == 1 && is_dos_letter(name[0]));
        if (static_cast<unsigned char>(c) < 0x20 ||
            kBadNameChars.find(c) != std::string_view::npos || misplaced_colon) {
            return false;
        }
    }
    const std::vector<std::string_view> parts = split_components(without_drive(name));
    const bool wildcards_in_leaf = use == NameUse::Delete || use == NameUse::Pattern;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool leaf = i + 1 == parts.size();
        if (parts[i].size() > NAME_MAX || (leaf && parts[i].empty()) ||
            (has_dos_wildcard(parts[i]) && !(leaf && wildcards_in_leaf))) {
            return false;
        }
    }
    return true;
}

void check_dos_name(std::string_view name, NameUse use) {
    if (!is_valid_dos_name(name, use)) {
        throw failure(FileError::BadFileName, name);
    }
}

std::vector<std::string> list_dos_folder(const std::filesystem::path& folder) {
    if (const std::vector<std::string>* kept = folder_index::names(folder)) {
        std::vector<std::string> names = *kept;
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> names =
        folder_index::read_names(folder).value_or(std::vector<std::string>{});
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> same_dos_names(const std::filesystem::path& folder,
                                        std::string_view leaf) {
    if (std::optional<std::vector<std::string>> same = folder_index::same_names(folder, leaf)) {
        return std::move(*same);
    }
    std::vector<std::string> names = list_dos_folder(folder);
    std::erase_if(names, [&](const std::string& name) { return !dos_same_name(name, leaf); });
    return names;
}

std::vector<std::string> match_dos_folder(const std::filesystem::path& folder,
                                          std::string_view pattern) {
    std::vector<std::string> names = list_dos_folder(folder);
    const bool dot_files = !pattern.empty() && pattern.front() == '.';
    std::erase_if(names, [&](const std::string& name) {
        return (name.front() == '.' && !dot_files) || !dos_wildcard_match(pattern, name);
    });
    return names;
}

std::filesystem::path find_dos_entry(const std::filesystem::path& folder, std::string_view leaf,
                                     std::string_view archive_entry) {
    std::filesystem::path exact = folder / std::string(leaf);
    struct stat info {};
    if (lstat(exact.c_str(), &info) == 0 || errno != ENOENT) {
        return exact;
    }
    if (!archive_entry.empty() && folder == ".." && leaf == dos_upper(archive_entry)) {
        std::filesystem::path entry = folder / std::string(archive_entry);
        if (lstat(entry.c_str(), &info) == 0) {
            return entry;
        }
    }
    if (const std::optional<std::vector<std::string>> same =
            folder_index::same_names(folder, leaf)) {
        return same->empty() ? exact : folder / same->front();
    }
    // The first match in byte order, found in one pass: a folder of thousands of archives is
    // neither copied nor sorted for one name.
    const UniqueDir dir(opendir(folder.empty() ? "." : folder.c_str()));
    std::optional<std::string> first;
    while (dir) {
        const dirent* entry = readdir(dir.get());
        if (entry == nullptr) {
            break;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != ".." && dos_same_name(name, leaf) && (!first || name < *first)) {
            first = name;
        }
    }
    return first ? folder / *first : exact;
}

FileResult<DosLocation> try_resolve_dos_folder(std::string_view name, NameUse use) {
    if (!is_valid_dos_name(name, use)) {
        return failure(FileError::BadFileName, name);
    }
    if (has_drive_letter(name)) {
        return failure(FileError::PathNotFound, name);
    }
    const std::vector<std::string_view> parts = split_components(name);
    std::filesystem::path folder = is_separator(name.front()) ? "/" : "";
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        folder = find_dos_entry(folder, parts[i]);
        struct stat info {};
        if (stat(folder.c_str(), &info) != 0) {
            const FileError kind = file_error_from_errno(errno);
            return failure(kind == FileError::FileNotFound ? FileError::PathNotFound : kind, name);
        }
        if (!S_ISDIR(info.st_mode)) {
            return failure(FileError::PathNotFound, name);
        }
    }
    return DosLocation{folder, std::string(parts.back())};
}

DosLocation resolve_dos_folder(std::string_view name, NameUse use) {
    return try_resolve_dos_folder(name, use).value_or_throw();
}

FileResult<std::filesystem::path> try_resolve_dos_path(std::string_view name, NameUse use,
                                                       std::string_view archive_entry) {
    FileResult<DosLocation> location = try_resolve_dos_folder(name, use);
    if (!location) {
        return location.failure();
    }
    return find_dos_entry(location.value().folder, location.value().leaf, archive_entry);
}

std::filesystem::path resolve_dos_path(std::string_view name, NameUse use,
                                       std::string_view archive_entry) {
    return try_resolve_dos_path(name, use, archive_entry).value_or_throw();
}

}  // namespace velmor
