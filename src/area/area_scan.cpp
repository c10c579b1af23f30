// SPDX-License-Identifier: MIT
#include "area/area_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dos/dos_name_case.h"
#include "posix/posix_io.h"

namespace velmor {

namespace {

void scan_folder(const std::string& path, bool recursive, std::vector<AreaFolder>& out) {
    AreaFolder folder;
    folder.path = path;
    std::vector<std::string> below;
    const UniqueDir dir(opendir(path.c_str()));
    if (!dir) {
        folder.unreadable = std::strerror(errno);
        out.push_back(std::move(folder));
        return;
    }
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat info {};
        if (fstatat(dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            if (name.starts_with(kWorkingFolderPrefix)) {
                folder.working.push_back(name);
            } else if (recursive) {
                below.push_back(name);
            }
        } else if (has_archive_name(name)) {
            if (S_ISREG(info.st_mode)) {
                folder.archives.push_back(name);
            } else if (S_ISLNK(info.st_mode)) {
                folder.links.push_back(name);
            }
        }
    }
    std::sort(folder.archives.begin(), folder.archives.end());
    std::sort(folder.links.begin(), folder.links.end());
    std::sort(below.begin(), below.end());
    out.push_back(std::move(folder));
    for (const std::string& name : below) {
        std::string below_path = path == "/" ? std::string() : path;
        below_path += '/';
        below_path += name;
        scan_folder(below_path, recursive, out);
    }
}

}  // namespace

std::vector<AreaFolder> scan_area(const std::vector<std::string>& folders, bool recursive) {
    std::vector<AreaFolder> found;
    for (const std::string& folder : folders) {
        std::string path = folder;
        while (path.size() > 1 && path.back() == '/') {
            path.pop_back();
        }
        scan_folder(path, recursive, found);
    }
    return found;
}

bool has_archive_name(const std::string& name) {
    return name.size() >= 4 && dos_same_name(name.substr(name.size() - 4), ".ZIP");
}

std::string shown_path(const std::string& folder, const std::string& name) {
    if (folder == ".") {
        return name;
    }
    return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace velmor
