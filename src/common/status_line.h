#pragma once

#include <string_view>

namespace velmor {

class Console;

// The system's status line: a grey square, then the message (which begins with its own blank) in
// bright white, and a line end.
void print_bullet_line(Console& console, std::string_view message);

}  // namespace velmor
