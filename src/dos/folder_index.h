// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

// The names of the folders a run looks into, each read once and kept while nothing the run does
// changes the folder: a name looked for in another case, the kept description that is not there,
// the entries a delete takes, all come from it. Kept only once enabled (velmor's run): the
// process-wide state of one run. What the run changes itself it reports (added, removed); so do
// the companions it runs in process, whose changes come back to it (ChangesHandedBack); any other
// command may change anything, so every folder is forgotten after one. A name another program
// puts there meanwhile is not seen, as by a look a moment earlier.
namespace folder_index {

// The names of `folder` (without "." and ".."), as the system gives them, read now whether kept
// or not; nothing when it cannot be read.
std::optional<std::vector<std::string>> read_names(const std::filesystem::path& folder);

// From now on the folders' names are kept in this process.
void enable();
// No longer, and nothing kept (a test's end).
void disable();

// The names of `folder` (without "." and ".."), in no order, read now unless kept; nothing when
// the index is not enabled or the folder cannot be read.
const std::vector<std::string>* names(const std::filesystem::path& folder);

// The entries of `folder` that are `leaf` without regard to case, in byte order, from the names
// kept (read now unless kept); nothing as for names().
std::optional<std::vector<std::string>> same_names(const std::filesystem::path& folder,
                                                   std::string_view leaf);

// The entry `name` was made in `folder` or is gone from it, by the run itself.
void added(const std::filesystem::path& folder, std::string_view name);
void removed(const std::filesystem::path& folder, std::string_view name);

// Every folder read again when next asked.
void forget();

// How many times this process has read a folder for the index: what a test counts.
unsigned long reads();

// The run holds `folder`'s lock from now on, so that no other run changes it. A read ahead of it
// begun before is kept only if the folder has not changed since it began.
void held(const std::filesystem::path& folder);

// Whether a change after a stat always gets a time of its own, so that comparing a folder's
// times tells whether it changed: Linux gives ext4 fine-grained times once they are queried from
// 6.13 on; before, two changes within one clock tick could share a time, and a folder is read
// ahead only once its lock is held.
bool queried_times_are_fine();

// A large folder's names read ahead, in threads of its own, while the run does what comes before
// its first lookup there; names() takes what they read. Begun before the folder's lock is held
// (held), what they read is taken only once it is, and only if the folder's times had not
// changed since before the read: else it is read again (ahead, when asked so once the lock is
// held). On ext4, whose entries come in the order of their names' hashes, each thread reads its own
// stretch of hash positions, so that the whole folder takes a fraction of the time. A small folder
// (or the index not enabled) is left to be read when first asked. The threads are joined (settle)
// before the first lookup there, and before a fork: a process forked while another thread held a
// lock (the allocator's) would find it locked for ever.
class ReadAhead {
  public:
    explicit ReadAhead(const std::filesystem::path& folder);
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    ~ReadAhead();
};

// The threads of a read ahead joined, what they read kept: none of the index's is left.
void settle();

// What a companion run in process (a forked copy of the run, fork_and_wait) changes in the
// folders kept, handed back to the run when it ends, through memory the two share: the run then
// keeps its folders up to date instead of reading them again. A companion that does not end by
// returning from its program (a signal, an exception, an exit), that forgets the folders itself
// (it runs another program), or changes more than there is room for, hands back that every
// folder must be read again.
class ChangesHandedBack {
  public:
    ChangesHandedBack();
    ChangesHandedBack(const ChangesHandedBack&) = delete;
    ChangesHandedBack& operator=(const ChangesHandedBack&) = delete;
    ~ChangesHandedBack();

    // The run's side, before the fork: nothing handed back yet.
    void expect();
    // The companion's side, first thing in the forked process: its changes noted from now on.
    void note_changes();
    // The companion's side, after its program returned: what it changed, handed back.
    void hand_back() noexcept;
    // The run's side, after the companion ended: its changes applied, or every folder forgotten.
    void apply();

  private:
    void* shared_ = nullptr;
};

}  // namespace folder_index
}  // namespace velmor
