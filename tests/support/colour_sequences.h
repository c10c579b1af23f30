// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace velmor::testing {

// The SGR sequences among the bytes a renderer sent that set a colour (every one but SGR 0, the
// terminal's own colours), without their ESC.
inline std::vector<std::string> colour_sequences(const std::string& bytes) {
    std::vector<std::string> found;
    for (std::size_t at = bytes.find("\x1b["); at != std::string::npos;
         at = bytes.find("\x1b[", at + 1)) {
        const std::size_t end = bytes.find_first_not_of("0123456789;", at + 2);
        if (end != std::string::npos && bytes[end] == 'm' &&
            bytes.substr(at, end - at) != "\x1b[0" && end != at + 2) {
            found.push_back(bytes.substr(at + 1, end - at));
        }
    }
    return found;
}

}  // namespace velmor::testing
