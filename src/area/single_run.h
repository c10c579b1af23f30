// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace velmor {

// How one `velmor NAME /NP` ended.
struct SingleRunEnd {
    int exit_code = 0;    // as a shell gives it: 128 + n after signal n
    std::string reason;   // its last status line, or its last line when it printed none
    int start_error = 0;  // the errno of a start that failed
};

// Runs `velmor ARCHIVE /NP` (the program at `velmor`) in `folder`, with `environment`, standard
// input from /dev/null and its output (both streams) read here: only its last lines are kept.
// It runs in the caller's process group.
SingleRunEnd run_single(const std::string& velmor, const std::string& folder,
                        const std::string& archive, const std::vector<std::string>& environment);

}  // namespace velmor
