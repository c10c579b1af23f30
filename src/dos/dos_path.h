// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_wildcard.h"
#include "dos/file_result.h"

namespace velmor {

// How a DOS name is going to be used; only opening refuses wildcards.
enum class NameUse {
    Open,     // open an existing file (read, append, existence test)
    Create,   // create or empty a file
    Delete,   // delete; wildcards allowed as DOS allowed them
    Pattern,  // a name whose last component may hold * and ? (the companion commands)
};

// Each resolving function comes in two forms: `try_...` returns the value or the failure, for
// callers that want the answer; the other throws the failure, for the phases, whose failures the
// run's routing takes.

// Whether `name` is a valid DOS file name for `use`: not empty (nor its last component), no
// control character, none of " + , ; < = > [ ] |, a colon only after a leading drive letter, no *
// or ? when opening or creating (in the last component only for Delete and Pattern), and not
// longer than the host allows (NAME_MAX per component, PATH_MAX overall). Touches no disk.
bool is_valid_dos_name(std::string_view name, NameUse use);
// Throws FileFailure(BadFileName) unless is_valid_dos_name.
void check_dos_name(std::string_view name, NameUse use);

// A DOS name split into the host folder it names (resolved, existing) and its last component
// as written.
struct DosLocation {
    std::filesystem::path folder;
    std::string leaf;
};

// Resolves every folder component of `name`: `\` and `/` both separate, each component is the
// exact entry when it exists, else the one entry that matches without regard to case (the first
// in byte order when several do). A leading separator starts at the root; no separator means the
// current folder (an empty `folder`); doubled separators count as one. Fails with BadFileName
// (see is_valid_dos_name) or PathNotFound (a drive letter, a missing folder on the way, or one
// that is a file), the failure naming `name`.
FileResult<DosLocation> try_resolve_dos_folder(std::string_view name, NameUse use);
DosLocation resolve_dos_folder(std::string_view name, NameUse use);

// The names in `folder` (empty: the current folder) without "." and "..", in byte order; none
// when the folder cannot be read.
std::vector<std::string> list_dos_folder(const std::filesystem::path& folder);

// The names in `folder` that are `leaf` without regard to case, in byte order.
std::vector<std::string> same_dos_names(const std::filesystem::path& folder, std::string_view leaf);

// The names in `folder` that the DOS pattern `pattern` (one component, * and ?) matches, in byte
// order; a name starting with a dot only when the pattern does, as a Linux shell would have it.
std::vector<std::string> match_dos_folder(const std::filesystem::path& folder,
                                          std::string_view pattern);

// The entry of `folder` named `leaf`: the exact name when it exists, else the first entry in byte
// order that matches without regard to case, else `leaf` as written (for a file still to create).
// `archive_entry`, when not empty, is an entry of `..` that a run was told stands for the upper
// case of its name (see RunHints): for `..` and that name it is given, while it is there and no
// entry has that name exactly, without reading the folder.
std::filesystem::path find_dos_entry(const std::filesystem::path& folder, std::string_view leaf,
                                     std::string_view archive_entry = {});

// try_resolve_dos_folder followed by find_dos_entry: the host path for a DOS file name.
// `archive_entry` as for find_dos_entry.
FileResult<std::filesystem::path> try_resolve_dos_path(std::string_view name, NameUse use,
                                                       std::string_view archive_entry = {});
std::filesystem::path resolve_dos_path(std::string_view name, NameUse use,
                                       std::string_view archive_entry = {});

}  // namespace velmor
