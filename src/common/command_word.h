// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace velmor {

// A name as one word of a command line: in double quotes when it holds a blank, which would split
// it, else exactly as it is. No valid DOS name holds a double quote (nor a tab).
std::string command_word(std::string_view name);

}  // namespace velmor
