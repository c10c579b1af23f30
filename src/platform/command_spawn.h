#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velmor {

// Starts `program` with `arguments` (the first is the name it is called by) and `environment`,
// standard input from `input_fd` unless that is -1, everything else inherited; waits until it
// has ended. Meanwhile SIGINT and SIGQUIT are ignored here, as system() does, and the program
// gets them at their defaults, so Ctrl-C stops the program and not the caller.
// Returns 0, or the errno of a start that failed. The exit status is not looked at.
int spawn_and_wait(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   int input_fd, char* const* environment);

}  // namespace velmor
