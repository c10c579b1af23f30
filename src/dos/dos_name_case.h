// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace velmor {

// DOS knew case only for the letters a-z; every other byte is the same in either case.
constexpr bool is_dos_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr char dos_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char dos_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string dos_upper(std::string_view text);
std::string dos_lower(std::string_view text);
// True when the text holds a letter a-z.
bool has_dos_lower(std::string_view text);

// Names compared as DOS compared them: without regard to case for a-z only.
constexpr bool dos_same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (dos_upper(a[i]) != dos_upper(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace velmor
