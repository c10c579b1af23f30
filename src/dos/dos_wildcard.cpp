// SPDX-License-Identifier: MIT
#include "dos/dos_wildcard.h"

#include <cstddef>

#include "dos/dos_name_case.h"

namespace velmor {

bool has_dos_wildcard(std::string_view component) {
    return component.find_first_of("*?") != std::string_view::npos;
}

namespace {

// Iterative glob match with one backtrack point: linear in practice, no recursion.
bool glob_match(std::string_view pattern, std::string_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::string_view::npos;
    std::size_t star_n = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_n = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || dos_upper(pattern[p]) == dos_upper(name[n]))) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++star_n;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

}  // namespace

bool dos_wildcard_match(std::string_view pattern, std::string_view name) {
    if (glob_match(pattern, name)) {
        return true;
    }
    // DOS matched "NAME.*" against a name with an empty extension.
    return pattern.ends_with(".*") && name.find('.') == std::string_view::npos &&
           glob_match(pattern.substr(0, pattern.size() - 2), name);
}

}  // namespace velmor
