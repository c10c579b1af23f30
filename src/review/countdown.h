// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "common/run_state.h"

namespace velmor {

struct Host;

// How the countdown under the preview ended.
enum class CountdownEnd {
    Abort,  // ESC
    Edit,   // E or e
    GoOn,   // SPACE, or the count ran out
};

// The prompt under the preview, counting down from 5 to 0 a second at a time.
CountdownEnd run_countdown(RunState& state, Host& host);

// The editor's command line, on FILE_ID.DIZ.
std::string editor_command_line();

// After an E: the tag lines go into the description, then the editor runs on it.
void run_edit_loop(RunState& state, Host& host);

}  // namespace velmor
