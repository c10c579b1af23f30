// SPDX-License-Identifier: MIT
#include "dos/folder_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "dos/dos_name_case.h"
#include "posix/posix_io.h"
#include "posix/process_spawn.h"

namespace velmor::folder_index {

namespace {

// A folder by its device and inode, so that every name of it finds the same names.
using FolderId = std::pair<dev_t, ino_t>;

// FNV-1a of a name in upper case: every case of a name has the same.
std::uint32_t upper_hash(std::string_view name) {
    std::uint32_t hash = 2166136261U;
    for (const char c : name) {
        hash = (hash ^ static_cast<unsigned char>(dos_upper(c))) * 16777619U;
    }
    return hash;
}

// A folder's names as read, in no order (sorting 20,000 names cost more than reading them), and
// an open-addressed table of them by the hash of their upper case (a power of two, at most four
// fifths full, free places and places left by a removal told apart), so that every case of a
// name is found at once.
constexpr std::uint32_t kFree = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t kRemoved = kFree - 1;
// A place of a folder's table.
struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t at = kFree;  // the name's place in the folder's names
};

class Names {
  public:
    // `hashes`, when given, are the names' upper_hash, one each; `table`, a table of free places
    // made ahead (taken if large enough).
    explicit Names(std::vector<std::string> read,
                   const std::vector<std::uint32_t>* hashes = nullptr, std::vector<Slot> table = {})
        : names_(std::move(read)), slots_(std::move(table)) {
        // Room for what the run and its companions add, so that no name of thousands is moved
        // (nor a page of them copied in a forked companion) for the first.
        names_.reserve(names_.size() + names_.size() / 8 + 16);
        const std::size_t size = table_size(names_.size());
        if (slots_.size() < size) {
            slots_.assign(size, Slot{});
        }
        for (std::size_t i = 0; i < names_.size(); ++i) {
            place(hashes != nullptr ? (*hashes)[i] : upper_hash(names_[i]),
                  static_cast<std::uint32_t>(i));
        }
    }

    // The places of a table for `count` names: a power of two, at most four fifths full.
    static std::size_t table_size(std::size_t count) {
        std::size_t size = 64;
        while (size * 4 < (count + 1) * 5) {
            size *= 2;
        }
        return size;
    }

    const std::vector<std::string>& all() const { return names_; }

    // Every entry that is `leaf` without regard to case, in byte order.
    std::vector<std::string> same_as(std::string_view leaf) const {
        std::vector<std::string> found;
        const std::uint32_t hash = upper_hash(leaf);
        for (std::size_t i = hash & mask();; i = (i + 1) & mask()) {
            const Slot& slot = slots_[i];
            if (slot.at == kFree) {
                break;
            }
            if (slot.at != kRemoved && slot.hash == hash && dos_same_name(names_[slot.at], leaf)) {
                found.push_back(names_[slot.at]);
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    void add(std::string_view name) {
        const std::uint32_t hash = upper_hash(name);
        if (slot_of(name, hash) != nullptr) {
            return;
        }
        if (names_.size() >= kRemoved) {
            throw std::length_error("too many names in the folder");
        }
        names_.emplace_back(name);
        if ((used_ + 1) * 5 > slots_.size() * 4) {
            grow();
        }
        place(hash, static_cast<std::uint32_t>(names_.size() - 1));
    }

    void remove(std::string_view name) {
        Slot* slot = slot_of(name, upper_hash(name));
        if (slot == nullptr) {
            return;
        }
        const std::uint32_t at = slot->at;
        slot->at = kRemoved;
        const auto last = static_cast<std::uint32_t>(names_.size() - 1);
        if (at != last) {
            // The last name takes the removed one's place in the list.
            const std::uint32_t hash = upper_hash(names_[last]);
            for (std::size_t i = hash & mask();; i = (i + 1) & mask()) {
                if (slots_[i].at == last) {
                    slots_[i].at = at;
                    break;
                }
            }
            names_[at] = std::move(names_[last]);
        }
        names_.pop_back();
    }

  private:
    std::size_t mask() const { return slots_.size() - 1; }

    Slot* slot_of(std::string_view name, std::uint32_t hash) {
        for (std::size_t i = hash & mask();; i = (i + 1) & mask()) {
            Slot& slot = slots_[i];
            if (slot.at == kFree) {
                return nullptr;
            }
            if (slot.at != kRemoved && slot.hash == hash && names_[slot.at] == name) {
                return &slot;
            }
        }
    }

    void place(std::uint32_t hash, std::uint32_t at) {
        std::size_t i = hash & mask();
        while (slots_[i].at != kFree) {
            i = (i + 1) & mask();
        }
        slots_[i] = {hash, at};
        ++used_;
    }

    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        used_ = 0;
        for (const Slot& slot : old) {
            if (slot.at != kFree && slot.at != kRemoved) {
                place(slot.hash, slot.at);
            }
        }
    }

    std::vector<std::string> names_;
    std::vector<Slot> slots_;
    std::size_t used_ = 0;  // places taken, by a name or a removal
};

// One change a companion made: `name` made (or there anew) or gone in the folder `id`.
struct Change {
    FolderId id;
    std::string name;
    bool there = false;
};

// When a folder was last changed, as its stat tells (nanoseconds).
struct Changed {
    timespec modified{};
    timespec status{};
    bool operator==(const Changed& other) const {
        return modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec && status.tv_sec == other.status.tv_sec &&
               status.tv_nsec == other.status.tv_nsec;
    }
};

// A folder read ahead: each thread's stretch of hash positions, the hashes of its names, and the
// first name it read.
struct Ahead {
    FolderId id;
    std::string path;
    Changed before;            // the folder's stat before the read began
    bool locked = false;       // begun with the folder's lock held
    std::size_t expected = 0;  // names, by the folder's size: the room made for them
    std::vector<std::thread> threads;
    std::vector<std::vector<std::string>> stretches;
    std::vector<std::vector<std::uint32_t>> hashes;
    std::vector<std::string> firsts;
    std::atomic<bool> unsound{false};  // a stretch could not be read as its positions tell
};

struct Index {
    bool enabled = false;
    std::unique_ptr<Ahead> ahead;
    std::optional<FolderId> locked;  // the folder whose lock the run holds
    unsigned long reads = 0;
    std::map<FolderId, Names> folders;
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
std::map<FolderId, Names>::iterator kept_folder(const std::filesystem::path& folder) {
    Index& kept = index();
    if (kept.folders.empty()) {
        return kept.folders.end();
    }
    const std::optional<FolderId> id = id_of(path_of(folder));
    return id ? kept.folders.find(*id) : kept.folders.end();
}

void note(const FolderId& id, std::string_view name, bool there) {
    Index& kept = index();
    if (kept.noting && !kept.forgotten) {
        kept.changes.push_back({id, std::string(name), there});
    }
}

// The memory a run shares with its companion: how the companion ended, then its changes, each a
// head (the folder's device and inode, the name's length, whether the name is there) and the
// name.
enum class Handed : std::uint32_t { Nothing, Changes, Everything };
struct SharedHeader {
    Handed handed;
    std::uint32_t size;
};
constexpr std::size_t kSharedSize = std::size_t{64} * 1024;
struct ChangeHead {
    std::uint64_t device;
    std::uint64_t inode;
    std::uint16_t length;
    bool there;
};
constexpr std::size_t kChangeHead = sizeof(ChangeHead);

// A folder this large (its size as the file system gives it) is read ahead: some 4,000 entries
// on ext4, where one read costs a millisecond.
constexpr off_t kLargeFolder = off_t{128} * 1024;
constexpr std::size_t kReadingThreads = 4;
// ext4 gives an entry's position from its name's hash, below 2^63.
constexpr std::uint64_t kPositions = std::uint64_t{1} << 63;

// Reads the entries of `path` from position `start` on, until one whose position (the position
// after the entry before it) reaches `end`: into `names`, the first one read (whose own position
// is not told: it may be the next stretch's first too) into `first`. Positions that do not grow
// make the reading unsound.
void read_stretch(const std::string& path, std::uint64_t start, std::uint64_t end,
                  std::size_t expected, std::vector<std::string>& names,
                  std::vector<std::uint32_t>& hashes, std::string& first,
                  std::atomic<bool>& unsound) {
    names.reserve(expected);
    hashes.reserve(expected);
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd || lseek(fd.get(), static_cast<off_t>(start), SEEK_SET) != static_cast<off_t>(start)) {
        unsound = true;
        return;
    }
    alignas(dirent64) char buffer[32768];
    std::uint64_t position = start;
    bool at_first = true;
    while (true) {
        const long got = syscall(SYS_getdents64, fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            unsound = true;
            return;
        }
        if (got == 0) {
            return;
        }
        for (long at = 0; at < got;) {
            dirent64 entry{};
            std::memcpy(&entry, buffer + at, offsetof(dirent64, d_name));
            const char* name = buffer + at + offsetof(dirent64, d_name);
            at += entry.d_reclen;
            if (!at_first && position >= end) {
                return;
            }
            const auto next = static_cast<std::uint64_t>(entry.d_off);
            if (next < position) {
                unsound = true;
                return;
            }
            position = next;
            const std::string_view leaf = name;
            if (at_first) {
                first = leaf;
                at_first = false;
            }
            if (leaf != "." && leaf != "..") {
                names.emplace_back(leaf);
                hashes.push_back(upper_hash(leaf));
            }
        }
    }
}

std::optional<Changed> changed_of(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return Changed{info.st_mtim, info.st_ctim};
}

// The names the threads read, each once (a stretch with no entry of its own gave the next one's
// first as its first), or nothing when they are not wanted or cannot be relied on. The room for
// them is made while the threads still read.
std::optional<Names> take_ahead(Ahead& ahead, bool wanted) {
    std::vector<std::string> names;
    std::vector<std::uint32_t> hashes;
    std::vector<Slot> table;
    if (wanted && !ahead.unsound && ahead.locked) {
        // Written once so that its pages are there before the names come.
        names.resize(ahead.expected + ahead.expected / 8 + 16);
        names.clear();
        hashes.reserve(ahead.expected);
        table.resize(Names::table_size(ahead.expected));
    }
    for (std::thread& thread : ahead.threads) {
        thread.join();
    }
    ahead.threads.clear();
    // A thread's end is told before the system has let it go: none is left to a fork.
    for (int tries = 0; thread_count() > 1 && tries < 2000; ++tries) {
        sched_yield();
    }
    // Not begun under the lock, nor checked once it came (held): nothing to rely on.
    if (!wanted || ahead.unsound || !ahead.locked) {
        return std::nullopt;
    }
    for (std::size_t k = 0; k < ahead.stretches.size(); ++k) {
        std::vector<std::string>& stretch = ahead.stretches[k];
        std::ptrdiff_t from = 0;
        if (k + 1 < ahead.stretches.size() && !stretch.empty() && !ahead.firsts[k].empty() &&
            ahead.firsts[k] == ahead.firsts[k + 1] && stretch.front() == ahead.firsts[k]) {
            from = 1;
        }
        names.insert(names.end(), std::make_move_iterator(stretch.begin() + from),
                     std::make_move_iterator(stretch.end()));
        hashes.insert(hashes.end(), ahead.hashes[k].begin() + from, ahead.hashes[k].end());
    }
    return Names(std::move(names), &hashes, std::move(table));
}

// The threads started while this lives are of the batch policy (which they take from the
// thread that starts them), that does not preempt the thread woken before it: a reading thread
// started on the run's own processor would otherwise have it wait until its stretch is read.
// The run's thread itself is as it was once they are started.
class StartedAsBatch {
  public:
    StartedAsBatch() {
        const sched_param none{};
        changed_ =
            sched_getscheduler(0) == SCHED_OTHER && sched_setscheduler(0, SCHED_BATCH, &none) == 0;
    }
    StartedAsBatch(const StartedAsBatch&) = delete;
    StartedAsBatch& operator=(const StartedAsBatch&) = delete;
    ~StartedAsBatch() {
        if (changed_) {
            const sched_param none{};
            sched_setscheduler(0, SCHED_OTHER, &none);
        }
    }

  private:
    bool changed_ = false;
};

// A read ahead not wanted any longer: its threads joined, what they read dropped.
void drop_ahead() {
    if (const std::unique_ptr<Ahead> ahead = std::move(index().ahead)) {
        take_ahead(*ahead, false);
    }
}

}  // namespace

void enable() {
    index().enabled = true;
}

std::optional<std::vector<std::string>> read_names(const std::filesystem::path& folder) {
    const UniqueDir dir(opendir(path_of(folder).c_str()));
    if (!dir) {
        return std::nullopt;
    }
    std::vector<std::string> read;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            read.emplace_back(name);
        }
    }
    return read;
}

void disable() {
    drop_ahead();
    index().enabled = false;
    index().locked.reset();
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
        return &it->second.all();
    }
    if (kept.ahead && kept.ahead->id == *id) {
        settle();
        if (const auto it = kept.folders.find(*id); it != kept.folders.end()) {
            return &it->second.all();
        }
    }
    std::optional<std::vector<std::string>> read = read_names(path);
    if (!read) {
        return nullptr;
    }
    ++kept.reads;
    return &kept.folders.emplace(*id, Names(std::move(*read))).first->second.all();
}

std::optional<std::vector<std::string>> same_names(const std::filesystem::path& folder,
                                                   std::string_view leaf) {
    if (names(folder) == nullptr) {
        return std::nullopt;
    }
    return kept_folder(folder)->second.same_as(leaf);
}

void added(const std::filesystem::path& folder, std::string_view name) {
    const auto it = kept_folder(folder);
    if (it != index().folders.end()) {
        it->second.add(name);
        note(it->first, name, true);
    }
}

void removed(const std::filesystem::path& folder, std::string_view name) {
    const auto it = kept_folder(folder);
    if (it != index().folders.end()) {
        it->second.remove(name);
        note(it->first, name, false);
    }
}

void forget() {
    drop_ahead();
    Index& kept = index();
    kept.folders.clear();
    kept.forgotten = kept.noting;
    kept.changes.clear();
}

unsigned long reads() {
    return index().reads;
}

bool queried_times_are_fine() {
    static const bool fine = [] {
        utsname system{};
        unsigned major = 0;
        unsigned minor = 0;
        return uname(&system) == 0 && std::sscanf(system.release, "%u.%u", &major, &minor) == 2 &&
               (major > 6 || (major == 6 && minor >= 13));
    }();
    return fine;
}

ReadAhead::ReadAhead(const std::filesystem::path& folder) {
    Index& kept = index();
    const std::string path = path_of(folder);
    struct stat info {};
    struct statfs system {};
    const bool before_the_lock = !kept.locked;
    if (!kept.enabled || kept.ahead || (before_the_lock && !queried_times_are_fine()) ||
        stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_size < kLargeFolder ||
        statfs(path.c_str(), &system) != 0 || system.f_type != EXT4_SUPER_MAGIC ||
        kept.folders.contains({info.st_dev, info.st_ino})) {
        return;
    }
    auto ahead = std::make_unique<Ahead>();
    ahead->id = {info.st_dev, info.st_ino};
    ahead->path = path;
    ahead->before = Changed{info.st_mtim, info.st_ctim};
    ahead->locked = kept.locked == ahead->id;
    // Some 27 bytes of the folder's size an entry on ext4 (20 for a short name in a full block).
    ahead->expected = static_cast<std::size_t>(info.st_size) / 20;
    ahead->stretches.resize(kReadingThreads);
    ahead->hashes.resize(kReadingThreads);
    ahead->firsts.resize(kReadingThreads);
    // Room for more than a fair share in each.
    const auto expected = static_cast<std::size_t>(info.st_size) / 16 / kReadingThreads;
    const StartedAsBatch batch;
    try {
        for (std::size_t k = 0; k < kReadingThreads; ++k) {
            const std::uint64_t start = kPositions / kReadingThreads * k;
            const std::uint64_t end =
                k + 1 == kReadingThreads ? kPositions : kPositions / kReadingThreads * (k + 1);
            ahead->threads.emplace_back([path, start, end, expected, &names = ahead->stretches[k],
                                         &hashes = ahead->hashes[k], &first = ahead->firsts[k],
                                         &unsound = ahead->unsound] {
                try {
                    read_stretch(path, start, end, expected, names, hashes, first, unsound);
                } catch (...) {
                    unsound = true;  // no memory for the names: read when first asked
                }
            });
        }
    } catch (const std::system_error&) {
        ahead->unsound = true;  // no thread to be had: the folder is read when first asked
    }
    kept.ahead = std::move(ahead);
}

void held(const std::filesystem::path& folder) {
    Index& kept = index();
    kept.locked = id_of(path_of(folder));
    Ahead* const ahead = kept.ahead.get();
    if (ahead == nullptr || ahead->locked || kept.locked != ahead->id) {
        return;
    }
    // Begun before the lock, when another run could still change the folder: kept only if its
    // times are those from before the read began; from now on no other run changes it. This
    // relies on the kernel giving a change after a stat a time of its own (a queried time is
    // fine-grained), so that no change since that stat goes unseen.
    const std::optional<Changed> now = changed_of(ahead->path);
    if (now && *now == ahead->before) {
        ahead->locked = true;
    } else {
        drop_ahead();
    }
}

ReadAhead::~ReadAhead() {
    settle();
}

void settle() {
    Index& kept = index();
    if (!kept.ahead) {
        return;
    }
    const FolderId id = kept.ahead->id;
    const std::unique_ptr<Ahead> ahead = std::move(kept.ahead);
    if (std::optional<Names> read =
            take_ahead(*ahead, kept.enabled && !kept.folders.contains(id))) {
        ++kept.reads;
        kept.folders.emplace(id, std::move(*read));
    }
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
        const ChangeHead head{change.id.first, change.id.second,
                              static_cast<std::uint16_t>(change.name.size()), change.there};
        std::memcpy(at, &head, sizeof head);
        change.name.copy(at + kChangeHead, change.name.size());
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
    const char* at = static_cast<const char*>(shared_) + sizeof(SharedHeader);
    const char* const end = at + header->size;
    while (end - at >= static_cast<std::ptrdiff_t>(kChangeHead)) {
        ChangeHead head{};
        std::memcpy(&head, at, sizeof head);
        at += kChangeHead;
        if (end - at < head.length) {
            forget();
            return;
        }
        const auto it =
            kept.folders.find({static_cast<dev_t>(head.device), static_cast<ino_t>(head.inode)});
        if (it != kept.folders.end()) {
            const std::string_view name(at, head.length);
            if (head.there) {
                it->second.add(name);
            } else {
                it->second.remove(name);
            }
        }
        at += head.length;
    }
}

}  // namespace velmor::folder_index
