// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace velmor::testing {

// The README's pictures of the demo upload, as SVG.
struct DemoScreens {
    std::string preview;  // the preview with its countdown at five seconds
    std::string closing;  // the closing screen after SPACE
};

// Runs the real velmor on the demo upload (examples/demo, zipped as HELLO.ZIP) with the bundled
// support files (examples/config) in an 80x25 pseudo-terminal, on 08-12-94 by libfaketime's
// clock, so that the pictures are the same every day. Throws when a screen never comes.
DemoScreens render_demo_screens();

// velmor-area on a small file area (the demo upload and three more, one of them a name a single
// run cannot take) in a pseudo-terminal of 80x12, one archive at a time, the clock stopped on
// 08-12-94 so that the counts, the rate and the time are the same every day: its last progress
// line and the summary, as SVG.
std::string render_area_screen();

}  // namespace velmor::testing
