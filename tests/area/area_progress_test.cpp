// SPDX-License-Identifier: MIT
#include "area/area_progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace velmor {
namespace {

using std::chrono::duration;

TEST(AreaProgress, TheProgressLineFitsItsTerminal) {
    AreaCounts counts;
    counts.total = 2000;
    counts.prepared = 504;
    counts.already = 12;
    counts.failed = 3;
    const duration<double> elapsed(2.0);  // 519 archives: 259.5 a second, 1481 left: 0:06
    const struct {
        std::size_t width;
        bool dry_run;
        std::string line;
    } cases[] = {
        {200, false,
         "519 of 2000 archives: 504 prepared, 12 already prepared, 3 failed, 259.5 a second, "
         "0:06 left"},
        // Too narrow for that: fewer words, and still the time left.
        {79, false, "519 of 2000: 504 prepared, 12 already, 3 failed, 259.5 a second, 0:06 left"},
        {90, true,
         "519 of 2000: 504 to prepare, 12 already, 3 would fail, 259.5 a second, 0:06 left"},
        // Narrower still: cut at the edge, never wrapped.
        {20, false, "519 of 2000: 504 pre"},
    };
    for (const auto& c : cases) {
        const std::string line = AreaProgress::progress_line(counts, c.dry_run, elapsed, c.width);
        EXPECT_EQ(line, c.line) << c.width;
        EXPECT_LE(line.size(), c.width);
    }
}

TEST(AreaProgress, NoRateBeforeTheFirstArchiveEnds) {
    AreaCounts counts;
    counts.total = 5;
    EXPECT_EQ(AreaProgress::progress_line(counts, false, duration<double>(1.0), 79),
              "0 of 5 archives: 0 prepared, 0 already prepared, 0 failed");
}

}  // namespace
}  // namespace velmor
