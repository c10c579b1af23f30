// SPDX-License-Identifier: MIT
#include "common/command_word.h"

namespace velmor {

std::string command_word(std::string_view name) {
    if (name.find(' ') == std::string_view::npos) {
        return std::string(name);
    }
    return '"' + std::string(name) + '"';
}

}  // namespace velmor
