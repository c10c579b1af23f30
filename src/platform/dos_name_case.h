#pragma once

#include <string_view>

namespace velmor {

// DOS compared names without regard to case for the letters a-z only; other bytes compare as
// they are.
constexpr char dos_fold(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

constexpr bool dos_same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (dos_fold(a[i]) != dos_fold(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace velmor
