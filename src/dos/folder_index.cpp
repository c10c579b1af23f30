// SPDX-License-Identifier: MIT
#include "dos/folder_index.h"

#include <dirent.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace velmor::folder_index {

namespace {

// A folder by its device and inode, so that every name of it finds the same names.
using FolderId = std::pair<dev_t, ino_t>;

// One change a companion made: `name` made (or there anew) or gone in the folder `id`.
struct Change {
    FolderId id;
    std::string name;
    bool there = false;
};

struct Index {
    bool enabled = false;
    unsigned long reads = 0;
    std::map<FolderId, std::vector<std::string>> folders;
    // In a companion run in process: its changes, noted for the run.
    bool noting = false;
    bool forgotten = false;
    std::vector<Change> changes;
};

Index& index() {
    static Index the_index;
    return the_index;
}

std::string path_of(const std::filesystem::path& folder) {
    return folder.empty() ? std::string(".") : folder.string();
}

std::optional<FolderId> id_of(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return std::nullopt;
    }
    return FolderId{info.st_dev, info.st_ino};
}

// The folder kept as `folder`, if any.
std::map<FolderId, std::vector<std::string>>::iterator kept_folder(
    const std::filesystem::path& folder) {
    Index& kept = index();
    if (kept.folders.empty()) {
        return kept.folders.end();
    }
    const std::optional<FolderId> id = id_of(path_of(folder));
    return id ? kept.folders.find(*id) : kept.folders.end();
}

void add_name(std::vector<std::string>& list, std::string_view name) {
    const auto at = std::lower_bound(list.begin(), list.end(), name);
    if (at == list.end() || *at != name) {
        list.emplace(at, name);
    }
}

void remove_name(std::vector<std::string>& list, std::string_view name) {
    const auto at = std::lower_bound(list.begin(), list.end(), name);
    if (at != list.end() && *at == name) {
        list.erase(at);
    }
}

void note(const FolderId& id, std::string_view name, bool there) {
    Index& kept = index();
    if (kept.noting && !kept.forgotten) {
        kept.changes.push_back({id, std::string(name), there});
    }
}

// The entries made (true) or gone (false) in one folder, the last word on each name winning,
// brought into its sorted names in one pass however many there are.
void bring_up_to_date(std::vector<std::string>& names, const std::map<std::string, bool>& changes) {
    std::erase_if(names, [&](const std::string& name) {
        const auto it = changes.find(name);
        return it != changes.end() && !it->second;
    });
    const auto old_end = static_cast<std::ptrdiff_t>(names.size());
    for (const auto& [name, there] : changes) {
        if (there && !std::binary_search(names.begin(), names.begin() + old_end, name)) {
            names.push_back(name);  // `changes` is sorted, so these are too
        }
    }
    std::inplace_merge(names.begin(), names.begin() + old_end, names.end());
}

// The memory a run shares with its companion: how the companion ended, then its changes, each
// the folder's device and inode, whether the name is there, the name's length and the name.
enum class Handed : std::uint32_t { Nothing, Changes, Everything };
struct SharedHeader {
    Handed handed;
    std::uint32_t size;
};
constexpr std::size_t kSharedSize = 64 * 1024;
constexpr std::size_t kChangeHead = sizeof(std::uint64_t) * 2 + 1 + sizeof(std::uint16_t);

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

void enable() {
    index().enabled = true;
}

void disable() {
    index().enabled = false;
    index().folders.clear();
}

const std::vector<std::string>* names(const std::filesystem::path& folder) {
    Index& kept = index();
    if (!kept.enabled) {
        return nullptr;
    }
    const std::string path = path_of(folder);
    const std::optional<FolderId> id = id_of(path);
    if (!id) {
        return nullptr;
    }
    if (const auto it = kept.folders.find(*id); it != kept.folders.end()) {
        return &it->second;
    }
    const std::unique_ptr<DIR, DirCloser> dir(opendir(path.c_str()));
    if (!dir) {
        return nullptr;
    }
    ++kept.reads;
    std::vector<std::string> read;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            read.emplace_back(name);
        }
    }
    std::sort(read.begin(), read.end());
    return &kept.folders.emplace(*id, std::move(read)).first->second;
}

void added(const std::filesystem::path& folder, std::string_view name) {
    const auto it = kept_folder(folder);
    if (it != index().folders.end()) {
        add_name(it->second, name);
        note(it->first, name, true);
    }
}

void removed(const std::filesystem::path& folder, std::string_view name) {
    const auto it = kept_folder(folder);
    if (it != index().folders.end()) {
        remove_name(it->second, name);
        note(it->first, name, false);
    }
}

void forget() {
    Index& kept = index();
    kept.folders.clear();
    kept.forgotten = kept.noting;
    kept.changes.clear();
}

unsigned long reads() {
    return index().reads;
}

ChangesHandedBack::ChangesHandedBack() {
    void* shared =
        mmap(nullptr, kSharedSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    shared_ = shared == MAP_FAILED ? nullptr : shared;
}

ChangesHandedBack::~ChangesHandedBack() {
    if (shared_ != nullptr) {
        munmap(shared_, kSharedSize);
    }
}

void ChangesHandedBack::expect() {
    if (shared_ != nullptr) {
        static_cast<SharedHeader*>(shared_)->handed = Handed::Nothing;
    }
}

void ChangesHandedBack::note_changes() {
    Index& kept = index();
    kept.noting = true;
    kept.forgotten = false;
    kept.changes.clear();
}

void ChangesHandedBack::hand_back() noexcept {
    if (shared_ == nullptr) {
        return;
    }
    Index& kept = index();
    auto* header = static_cast<SharedHeader*>(shared_);
    char* const start = static_cast<char*>(shared_) + sizeof(SharedHeader);
    char* at = start;
    const char* const end = static_cast<char*>(shared_) + kSharedSize;
    Handed handed = kept.forgotten ? Handed::Everything : Handed::Changes;
    for (const Change& change : kept.changes) {
        if (handed != Handed::Changes) {
            break;
        }
        if (static_cast<std::size_t>(end - at) < kChangeHead + change.name.size()) {
            handed = Handed::Everything;
            break;
        }
        const std::uint64_t device = change.id.first;
        const std::uint64_t inode = change.id.second;
        const auto length = static_cast<std::uint16_t>(change.name.size());
        std::memcpy(at, &device, sizeof device);
        std::memcpy(at + sizeof device, &inode, sizeof inode);
        at[sizeof device + sizeof inode] = change.there ? 1 : 0;
        std::memcpy(at + sizeof device + sizeof inode + 1, &length, sizeof length);
        std::memcpy(at + kChangeHead, change.name.data(), change.name.size());
        at += kChangeHead + change.name.size();
    }
    header->size = static_cast<std::uint32_t>(at - start);
    header->handed = handed;
}

void ChangesHandedBack::apply() {
    Index& kept = index();
    const auto* header = static_cast<const SharedHeader*>(shared_);
    if (header == nullptr || header->handed != Handed::Changes ||
        header->size > kSharedSize - sizeof(SharedHeader)) {
        forget();
        return;
    }
    std::map<FolderId, std::map<std::string, bool>> changes;
    const char* at = static_cast<const char*>(shared_) + sizeof(SharedHeader);
    const char* const end = at + header->size;
    while (end - at >= static_cast<std::ptrdiff_t>(kChangeHead)) {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::uint16_t length = 0;
        std::memcpy(&device, at, sizeof device);
        std::memcpy(&inode, at + sizeof device, sizeof inode);
        const bool there = at[sizeof device + sizeof inode] != 0;
        std::memcpy(&length, at + sizeof device + sizeof inode + 1, sizeof length);
        at += kChangeHead;
        if (end - at < length) {
            forget();
            return;
        }
        changes[{static_cast<dev_t>(device), static_cast<ino_t>(inode)}][std::string(at, length)] =
            there;
        at += length;
    }
    for (const auto& [id, names] : changes) {
        if (const auto it = kept.folders.find(id); it != kept.folders.end()) {
            bring_up_to_date(it->second, names);
        }
    }
}

}  // namespace velmor::folder_index
