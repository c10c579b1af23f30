// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

// A member whose name ends in a separator: a folder entry, no file.
bool is_folder_member(std::string_view name);

// A member's name without its folder part (`\` and `/` both separate).
std::string_view member_leaf(std::string_view name);

// Whether a member is `name` as an archiver replacing `name` takes it: without regard to case
// (a-z), as a file or as a folder entry (`NAME/`).
bool is_member_named(std::string_view member, std::string_view name);

// Whether a name on an extractor's command line is bare: no folder part and no wildcard.
bool is_bare_member_name(std::string_view name);

// The one member a bare name stands for, among an archive's member names in their order: the
// member of that name (without regard to case, a-z) at the archive's root; when there is none,
// the one nearest the root (fewest folders), the first in the archive among equals. A folder
// entry (a name ending in a separator) is none. Nothing when no member has that name.
std::optional<std::size_t> nearest_member_named(const std::vector<std::string>& names,
                                                std::string_view name);
// The same among `count` members whose names `name_of` gives by index, one at a time: an archive
// of 100,000 members need not hold all their names for it.
std::optional<std::size_t> nearest_member_named(
    std::size_t count, const std::function<std::string(std::size_t index)>& name_of,
    std::string_view name);

}  // namespace velmor
