// SPDX-License-Identifier: MIT
#include "dos/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace velmor {
namespace {

TEST(PrintableTest, EachVariantStandsInForWhatItCannotShow) {
    const struct {
        // Held as std::string with a given length where a row has a NUL, which would otherwise end
        // the text after three of its five bytes.
        std::string text;
        std::string name;   // printable_name: control bytes only
        std::string ascii;  // printable_ascii: every byte outside 32 to 126
    } cases[] = {
        {"FILE_ID.DIZ ~", "FILE_ID.DIZ ~", "FILE_ID.DIZ ~"},
        {"a\x1b[2J\x07", "a?[2J?", "a?[2J?"},
        {std::string("\t\r\n\0\x7f", 5), "?????", "?????"},
        {"\xc3\xa9t\xc3\xa9.txt", "\xc3\xa9t\xc3\xa9.txt", "??t??.txt"},
        {"\x80\x9b\xff", "\x80\x9b\xff", "???"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printable_name(c.text), c.name) << c.text;
        EXPECT_EQ(printable_ascii(c.text), c.ascii) << c.text;
    }
}

}  // namespace
}  // namespace velmor
