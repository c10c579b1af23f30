#pragma once

#include <string>
#include <vector>

namespace velmor {

// edit FILE: opens the file, found by the DOS rules and created when missing, in the user's
// editor (see editor_command) and waits for it. Returns the editor's exit code, or 2 when no
// editor could be started.
int run_edit(const std::vector<std::string>& args);

}  // namespace velmor
