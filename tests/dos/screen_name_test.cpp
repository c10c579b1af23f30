// SPDX-License-Identifier: MIT
#include "dos/screen_name.h"

#include <gtest/gtest.h>

#include <string>

namespace velmor {
namespace {

// Turns host file names into bytes for a code page 437 screen. Under HostCharset::Utf8 each
// character becomes one byte, a question mark if the code page has no form for it, but a name that
// is not valid UTF-8 throughout comes back unchanged. Under HostCharset::Other no name is
// converted.
TEST(ScreenName, Utf8NamesShowTheirCharactersInCodePage437Cells) {
    const struct {
        const char* what;
        std::string name;
        std::string shown;
    } cases[] = {
        {"ASCII as it is", "UPLOAD.ZIP", "UPLOAD.ZIP"},
        {"e acute is 130", "R\u00e9SUM\u00e9.ZIP", "R\x82SUM\x82.ZIP"},
        {"a folder", "..\\r\u00e9glages\\TAG.1", "..\\r\x82glages\\TAG.1"},
        {"box drawing", "\u2554\u2550\u2557.TXT", "\xC9\xCD\xBB.TXT"},
        {"the picture of a control code", "\u2665.TXT", "\x03.TXT"},
        {"the house is 127", "\u2302.TXT", "\x7F.TXT"},
        {"no form: the stand-in, one a character", "\u65e5\u672c.TXT", "??.TXT"},
        {"a combining accent has no form", "e\u0301.TXT", "e?.TXT"},
        {"past the first plane", "\U0001F600.ZIP", "?.ZIP"},
        // Not UTF-8: the bytes as they are.
        {"Latin-1", "caf\xE9.txt", "caf\xE9.txt"},
        {"cut off", "A\xC3", "A\xC3"},
        {"overlong", "\xC0\xAF.TXT", "\xC0\xAF.TXT"},
        {"a surrogate", "\xED\xA0\x80.TXT", "\xED\xA0\x80.TXT"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},
        {"a stray continuation byte", "\u00e9\xA9", "\u00e9\xA9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(screen_name(c.name, HostCharset::Utf8), c.shown) << c.what;
        EXPECT_EQ(screen_name(c.name, HostCharset::Other), c.name) << c.what;
    }
}

}  // namespace
}  // namespace velmor
