#include "tools/folder_index.h"

#include <sys/stat.h>

#include <cerrno>

#include "dos/dos_name_case.h"
#include "dos/dos_path.h"

namespace velmor {

FolderIndex::FolderIndex(std::filesystem::path folder) : folder_(std::move(folder)) {
    for (const std::string& name : list_dos_folder(folder_)) {
        add(name);
    }
}

std::filesystem::path FolderIndex::find(std::string_view leaf) const {
    std::filesystem::path exact = folder_ / std::string(leaf);
    struct stat info {};
    if (lstat(exact.c_str(), &info) == 0 || errno != ENOENT) {
        return exact;
    }
    const auto found = by_upper_.find(dos_upper(leaf));
    return found == by_upper_.end() ? exact : folder_ / found->second;
}

void FolderIndex::add(const std::string& name) {
    auto [at, inserted] = by_upper_.try_emplace(dos_upper(name), name);
    if (!inserted && name < at->second) {
        at->second = name;
    }
}

}  // namespace velmor
