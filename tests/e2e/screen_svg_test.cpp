// SPDX-License-Identifier: MIT
// The picture of a screen: DOS colours from the terminal's, one run per colour, text escaped.
#include "e2e/screen_svg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "e2e/pty_terminal.h"

namespace velmor::testing {
namespace {

using namespace std::chrono_literals;

TEST(ScreenSvg, ColoursRunsAndEscapes) {
    // Red (ANSI 1, DOS 4) on blue (ANSI 4, DOS 1), a blank inside the run; then bright yellow
    // (DOS 14) on the default background; the default colours (grey), the cursor after it.
    PtyTerminal t({.argv = {"/usr/bin/printf",
                            "\\033[0;31;44mA& <\\033[0;93mB\\033[0m\\033[3;1H\\342\\225\\224"}});
    ASSERT_EQ(t.wait_exit(5s), 0);
    const std::string svg = screen_svg(t, "a <test>");
    EXPECT_NE(svg.find("<title>a &lt;test&gt;</title>"), std::string::npos) << svg;
    EXPECT_NE(svg.find("<rect x=\"0\" y=\"0\" width=\"40\" height=\"19\" fill=\"#0000AA\"/>"),
              std::string::npos)
        << svg;
    EXPECT_NE(svg.find("<text y=\"15\"><tspan x=\"0 10 20 30\" fill=\"#AA0000\">A&amp; &lt;</tspan>"
                       "<tspan x=\"40\" fill=\"#FFFF55\">B</tspan></text>"),
              std::string::npos)
        << svg;
    EXPECT_NE(svg.find("<text y=\"53\"><tspan x=\"0\" fill=\"#AAAAAA\">╔</tspan></text>"),
              std::string::npos)
        << svg;
    EXPECT_NE(svg.find("<rect x=\"10\" y=\"54\" width=\"10\" height=\"2\""), std::string::npos)
        << svg;
}

}  // namespace
}  // namespace velmor::testing
