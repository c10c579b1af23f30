// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

// The temporary files of the companion commands are named by their writer, so that the next run
// can tell the ones a killed writer left behind from anybody else's:
// "[.]LEAF.TAG-PID-START-XXXXXX", where LEAF is the file it stands for (at most kLeafBytes of
// it), TAG the program (pkzip, pkunzip, edit), PID and START the writer's process id and its
// start time (clock ticks since boot), and XXXXXX the part that makes the name unique.
struct TemporaryKind {
    std::string_view tag;
    bool hidden = true;  // a partial file beside its target starts with a dot; edit's copy not
};

// How much of the leaf goes into the name, so that it fits in any file system's names.
inline constexpr std::size_t kLeafBytes = 200;

// The name for a new temporary file of this process standing for `leaf`, as a mkostemp template
// (ending in XXXXXX).
std::string temporary_template(std::string_view leaf, const TemporaryKind& kind);

// This process as the names give it: its id and its start time. Asked of the system once.
struct WriterId {
    pid_t pid = 0;
    std::uint64_t start = 0;  // 0: not known
};
const WriterId& this_writer();

// Whether the process that wrote a name is gone: no process has its id, or the one that has it
// now started at another time (the id went to another process). False when it cannot be told.
bool writer_gone(const WriterId& writer);

// Removes from `folder` (empty: the current folder) the temporary files of `kind` (for `leaf`
// alone, unless that is empty) that can be proven abandoned: of exactly that shape, a regular
// file owned by this user, its writer gone (writer_gone) and no process holding it locked (every
// writer locks its own). Never throws. `names`, when given, are the folder's entries as read
// already (a run's folder_index), looked at instead of reading the folder again. The names
// removed go into `removed` when given (none, should it not hold them).
void remove_abandoned_temporaries(const std::filesystem::path& folder, const TemporaryKind& kind,
                                  std::string_view leaf = {},
                                  const std::vector<std::string>* names = nullptr,
                                  std::vector<std::string>* removed = nullptr) noexcept;

// Whether `swept` (a host path: a folder whose abandoned pkzip temporaries velmor-area removed
// already, with the folder's lock held, before its runs there; RunHints::swept_folder) is
// `folder` (empty: the current folder), the same by device and inode: an update of an archive
// there then leaves out its own search of the whole folder, which in an area of thousands of
// archives every run would repeat, each holding up the others' renames in that folder. False when
// `swept` is empty or either cannot be read.
bool swept_already(const std::filesystem::path& folder, const std::string& swept);

}  // namespace velmor
