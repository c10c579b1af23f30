// SPDX-License-Identifier: MIT
#include "dos/printable.h"

#include <algorithm>

namespace velmor {

namespace {

template <typename Unfit>
std::string with_stand_ins(std::string_view text, Unfit unfit) {
    std::string shown(text);
    std::replace_if(shown.begin(), shown.end(), unfit, '?');
    return shown;
}

}  // namespace

std::string printable_name(std::string_view text) {
    return with_stand_ins(text, is_control_byte);
}

std::string printable_ascii(std::string_view text) {
    return with_stand_ins(
        text, [](char c) { return is_control_byte(c) || static_cast<unsigned char>(c) > 0x7f; });
}

}  // namespace velmor
