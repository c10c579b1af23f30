// SPDX-License-Identifier: MIT
#include "dos/member_choice.h"

#include <algorithm>

#include "dos/dos_name_case.h"
#include "dos/dos_wildcard.h"

namespace velmor {

namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

}  // namespace

bool is_folder_member(std::string_view name) {
    return !name.empty() && is_separator(name.back());
}

std::string_view member_leaf(std::string_view name) {
    const std::size_t at = name.find_last_of("/\\");
    return at == std::string_view::npos ? name : name.substr(at + 1);
}

bool is_member_named(std::string_view member, std::string_view name) {
    while (!member.empty() && is_separator(member.back())) {
        member.remove_suffix(1);
    }
    return dos_same_name(member, name);
}

bool is_bare_member_name(std::string_view name) {
    return std::none_of(name.begin(), name.end(), is_separator) && !has_dos_wildcard(name);
}

namespace {

// The nearest of `count` members named by `name_of`, which gives a name or a reference to one.
template <typename NameOf>
std::optional<std::size_t> nearest_of(std::size_t count, const NameOf& name_of,
                                      std::string_view name) {
    std::optional<std::size_t> nearest;
    std::size_t nearest_depth = 0;
    for (std::size_t i = 0; i < count; ++i) {
        decltype(auto) member = name_of(i);
        if (is_folder_member(member) || !dos_same_name(member_leaf(member), name)) {
            continue;
        }
        const auto depth =
            static_cast<std::size_t>(std::count_if(member.begin(), member.end(), is_separator));
        if (!nearest || depth < nearest_depth) {
            nearest = i;
            nearest_depth = depth;
        }
    }
    return nearest;
}

}  // namespace

std::optional<std::size_t> nearest_member_named(const std::vector<std::string>& names,
                                                std::string_view name) {
    return nearest_of(
        names.size(), [&names](std::size_t i) -> const std::string& { return names[i]; }, name);
}

std::optional<std::size_t> nearest_member_named(
    std::size_t count, const std::function<std::string(std::size_t index)>& name_of,
    std::string_view name) {
    return nearest_of(count, name_of, name);
}

}  // namespace velmor
