// SPDX-License-Identifier: MIT
#include "tools/pkunzip/folder_index.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "dos/dos_name_case.h"
#include "dos/dos_path.h"
#include "dos/folder_index.h"

namespace velmor {

namespace {

// FNV-1a of the name in upper case.
std::uint32_t upper_hash(std::string_view name) {
    std::uint32_t hash = 2166136261U;
    for (const char c : name) {
        hash = (hash ^ static_cast<unsigned char>(dos_upper(c))) * 16777619U;
    }
    return hash;
}

constexpr std::size_t kFirstSlots = 64;

}  // namespace

FolderIndex::FolderIndex(std::filesystem::path folder)
    : folder_(std::move(folder)),
      run_keeps_(folder_index::names(folder_) != nullptr),
      slots_(run_keeps_ ? 0 : kFirstSlots) {
    if (!run_keeps_) {
        for (const std::string& name : list_dos_folder(folder_)) {
            add(name);
        }
    }
}

std::string_view FolderIndex::name_at(const Slot& slot) const {
    const std::uint32_t at = slot.at - 1;
    return {names_[at >> 16].get() + (at & 0xFFFF)};
}

std::size_t FolderIndex::place_of(std::string_view leaf, std::uint32_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.at == 0 || (slot.hash == hash && dos_same_name(name_at(slot), leaf))) {
            return i;
        }
    }
}

void FolderIndex::grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.at == 0) {
            continue;
        }
        std::size_t i = slot.hash & mask;
        while (slots_[i].at != 0) {
            i = (i + 1) & mask;
        }
        slots_[i] = slot;
    }
}

FolderIndex::Entry FolderIndex::find(std::string_view leaf) const {
    Entry entry{folder_ / std::string(leaf)};
    if (lstat(entry.path.c_str(), &entry.info) == 0) {
        entry.exists = true;
        return entry;
    }
    if (errno != ENOENT) {
        entry.error = errno;
        return entry;
    }
    if (run_keeps_) {
        const std::optional<std::vector<std::string>> same =
            folder_index::same_names(folder_, leaf);
        if (!same || same->empty()) {
            return entry;
        }
        entry.path = folder_ / same->front();
    } else {
        const Slot& found = slots_[place_of(leaf, upper_hash(leaf))];
        if (found.at == 0) {
            return entry;
        }
        entry.path = folder_ / std::string(name_at(found));
    }
    if (lstat(entry.path.c_str(), &entry.info) == 0) {
        entry.exists = true;
    } else if (errno != ENOENT) {
        entry.error = errno;
    }
    return entry;
}

void FolderIndex::add(const std::string& name) {
    if (run_keeps_) {
        folder_index::added(folder_, name);
        return;
    }
    const std::uint32_t hash = upper_hash(name);
    Slot* slot = &slots_[place_of(name, hash)];
    if (slot->at != 0 && !(name < name_at(*slot))) {
        return;
    }
    if (name.size() >= kBlock) {
        throw std::length_error("a name longer than any in a folder");
    }
    if (name.size() + 1 > kBlock - block_used_) {
        if (names_.size() > 0xFFFE) {
            throw std::length_error("too many names in the folder");
        }
        names_.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
        block_used_ = 0;
    }
    const bool is_new = slot->at == 0;
    if (is_new && (used_ + 1) * 5 > slots_.size() * 4) {
        grow();
        slot = &slots_[place_of(name, hash)];
    }
    char* to = names_.back().get() + block_used_;
    std::memcpy(to, name.data(), name.size());
    to[name.size()] = '\0';
    slot->hash = hash;
    slot->at = static_cast<std::uint32_t>(((names_.size() - 1) << 16) + block_used_ + 1);
    block_used_ += name.size() + 1;
    used_ += is_new ? 1 : 0;
}

}  // namespace velmor
