// SPDX-License-Identifier: MIT
#include "dos/dos_text.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

// Checks that text_before_ctrl_z drops the first 0x1A byte and all after it, and returns text
// without one whole, even when empty.
TEST(DosTextTest, TextEndsAtTheFirstCtrlZ) {
    EXPECT_EQ(text_before_ctrl_z("Line\r\n\x1a"
                                 "SAUCE\x1a"),
              "Line\r\n");
    // The literal is split because a hex escape takes in every hex digit that follows, here the a
    // of after.
    EXPECT_EQ(text_before_ctrl_z("\x1a"
                                 "after"),
              "");
    EXPECT_EQ(text_before_ctrl_z("no end mark"), "no end mark");
    EXPECT_EQ(text_before_ctrl_z(""), "");
}

}  // namespace
}  // namespace velmor
