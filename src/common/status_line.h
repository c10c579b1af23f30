// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace velmor {

class Console;
class FileFailure;
struct Host;

// The system's status line: a grey square, then the message (which begins with its own blank) in
// bright white, and a line end.
void print_bullet_line(Console& console, std::string_view message);

// A status line that ends the run: print_bullet_line on a row of its own, after a line end when
// the cursor stands inside a row (as after the preview's name row).
void print_ending_line(Console& console, std::string_view message);

// The status line of a failure that ends the run, as print_ending_line prints it: the failure
// report's words for its kind and the name concerned as the screen shows it, as " Path/File access
// error: FILE_ID.DIZ" (an empty name as "").
void print_failure_line(const Host& host, const FileFailure& failure);

}  // namespace velmor
