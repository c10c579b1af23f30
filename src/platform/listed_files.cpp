#include "platform/listed_files.h"

#include <sys/stat.h>

#include <algorithm>

#include "dos/dos_name_case.h"
#include "dos/dos_path.h"
#include "dos/file_failure.h"

namespace velmor {

namespace {

// The names of the list, in their order.
std::vector<std::string> list_names(std::string_view text) {
    text = text.substr(0, text.find('\x1a'));
    std::vector<std::string> names;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t stop = std::min(text.find_first_of("\r\n", start), text.size());
        std::string_view name = text.substr(start, stop - start);
        const std::size_t first = name.find_first_not_of(" \t");
        if (first != std::string_view::npos) {
            name = name.substr(first, name.find_last_not_of(" \t") - first + 1);
            names.emplace_back(name);
        }
        start = stop + 1;
    }
    return names;
}

// The host files one name of the list gives.
std::vector<std::filesystem::path> files_named(const std::string& name) {
    DosLocation location;
    try {
        location = resolve_dos_folder(name, NameUse::Pattern);
    } catch (const FileFailure&) {
        return {};
    }
    if (!has_dos_wildcard(location.leaf)) {
        return {find_dos_entry(location.folder, location.leaf)};
    }
    std::vector<std::filesystem::path> found;
    for (const std::string& match : match_dos_folder(location.folder, location.leaf)) {
        found.push_back(location.folder / match);
    }
    return found;
}

}  // namespace

std::vector<ListedFile> listed_files(std::string_view list_text, dev_t skip_device,
                                     ino_t skip_inode) {
    std::vector<ListedFile> files;
    std::vector<std::pair<dev_t, ino_t>> seen{{skip_device, skip_inode}};
    for (const std::string& name : list_names(list_text)) {
        for (std::filesystem::path& path : files_named(name)) {
            struct stat info {};
            if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
                std::find(seen.begin(), seen.end(), std::pair(info.st_dev, info.st_ino)) !=
                    seen.end()) {
                continue;
            }
            seen.emplace_back(info.st_dev, info.st_ino);
            std::string member = dos_upper(path.filename().string());
            std::erase_if(files, [&](const ListedFile& f) { return f.member == member; });
            files.push_back(ListedFile{std::move(member), std::move(path)});
        }
    }
    return files;
}

}  // namespace velmor
