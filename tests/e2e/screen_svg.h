// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "e2e/pty_terminal.h"

namespace velmor::testing {

// The terminal's 80x25 screen as a picture of a DOS text screen, in SVG: each cell 10 by 19
// pixels, the glyphs the terminal holds (velmor's code page 437 as Unicode) in a monospace font,
// the 16 DOS colours, one <tspan> per run of cells of one colour, each glyph placed on its cell,
// and the cursor as an underline. The same screen gives the same text, byte for byte.
std::string screen_svg(const PtyTerminal& terminal, const std::string& title);

}  // namespace velmor::testing
