#pragma once

#include "run/run_state.h"

namespace velmor {

class Console;
struct Host;

// The two banner lines and one empty line, from the cursor on; leaves colours 7 on 0.
void draw_banner(const RunState& state, Console& console);

// The closing screen after a complete run; ends the run.
[[noreturn]] void show_closing_screen(const RunState& state, Host& host);

}  // namespace velmor
