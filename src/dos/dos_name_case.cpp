// SPDX-License-Identifier: MIT
#include "dos/dos_name_case.h"

#include <algorithm>

namespace velmor {

std::string dos_upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return dos_upper(c); });
    return out;
}

std::string dos_lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return dos_lower(c); });
    return out;
}

bool has_dos_lower(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

}  // namespace velmor
