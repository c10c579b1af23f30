// SPDX-License-Identifier: MIT
#pragma once

#include "common/run_state.h"

namespace velmor {

class Console;

// The two banner lines and one empty line, from the cursor on; leaves colours 7 on 0.
void draw_banner(const RunState& state, Console& console);

// The closing screen after a complete run: the banner and the farewell text. The run ends after
// it.
void show_closing_screen(const RunState& state, Console& console);

}  // namespace velmor
