// SPDX-License-Identifier: MIT
// The README shows the screens as velmor draws them today: its pictures match a fresh render.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "e2e/demo_screens.h"

namespace velmor::testing {
namespace {

// Each picture is rendered afresh and compared byte for byte with its file under docs/screens;
// that comparison alone decides the result, and the line-by-line search only words the message. A
// file that cannot be opened reads as an empty string, so a missing picture fails its comparison
// instead of stopping the test. Binary mode keeps line ends from being translated before the
// comparison.
std::string committed(const std::string& name) {
    std::ifstream in(std::filesystem::path(VELMOR_SOURCE_DIR) / "docs/screens" / name,
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first line in which two pictures differ, for a message short enough to read.
std::string first_difference(const std::string& fresh, const std::string& old) {
    std::istringstream a(fresh);
    std::istringstream b(old);
    std::string line_a;
    std::string line_b;
    for (int n = 1;; ++n) {
        const bool more_a = static_cast<bool>(std::getline(a, line_a));
        const bool more_b = static_cast<bool>(std::getline(b, line_b));
        if (!more_a && !more_b) {
            return "";
        }
        if (line_a != line_b || more_a != more_b) {
            return "line " + std::to_string(n) + "\n  fresh:     " + line_a +
                   "\n  committed: " + line_b + "\n";
        }
    }
}

TEST(ReadmePictures, MatchAFreshRenderOfTheDemo) {
    const DemoScreens fresh = render_demo_screens();
    const std::string area = render_area_screen();
    const struct {
        const char* name;
        const std::string& svg;
    } pictures[] = {
        {"preview.svg", fresh.preview}, {"closing.svg", fresh.closing}, {"area.svg", area}};
    for (const auto& picture : pictures) {
        const std::string old = committed(picture.name);
        // Comparing inside EXPECT_TRUE keeps both whole SVG texts out of the failure output, and a
        // failure lets the loop go on to the remaining pictures.
        EXPECT_TRUE(picture.svg == old)
            << "docs/screens/" << picture.name
            << " no longer shows what velmor draws; run scripts/screenshots and commit it. "
            << (old.empty() ? "It is missing.\n" : "First difference at ")
            << first_difference(picture.svg, old);
    }
}

}  // namespace
}  // namespace velmor::testing
