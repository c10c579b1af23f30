#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmor {
namespace {

std::string ext(int scan) {
    return std::string{'\0', static_cast<char>(scan)};
}

std::vector<std::string> decode(std::string_view bytes, bool time_out = true) {
    KeyDecoder d;
    d.feed(bytes);
    if (time_out) {
        while (d.pending()) {
            d.escape_timed_out();
        }
    }
    std::vector<std::string> keys;
    while (d.has_key()) {
        keys.push_back(d.take_key());
    }
    return keys;
}

TEST(KeyDecoder, TerminalSequencesBecomeDosKeys) {
    struct Case {
        std::string bytes;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"e", {"e"}},
        {"E ", {"E", " "}},
        {"\x1b", {"\x1b"}},
        {"\x1b\x1b", {"\x1b", "\x1b"}},
        // Alt and a key: ESC and at once the key, in either case; the PC's scan code.
        {"\x1b"
         "e",
         {ext(18)}},
        {"\x1bX\x1bx", {ext(45), ext(45)}},
        {"\x1bq\x1bp\x1b"
         "a\x1bl\x1bz\x1bm",
         {ext(16), ext(25), ext(30), ext(38), ext(44), ext(50)}},
        {"\x1b"
         "1\x1b"
         "0",
         {ext(120), ext(129)}},
        {"\x1bO", {ext(24)}},  // Alt-Shift-O: no SS3 final byte followed
        {"\x1b\x1b"
         "e",
         {"\x1b", ext(18)}},
        {"\x1b-", {"\x1b", "-"}},  // no Alt key: ESC, then the character
        {"\x1b[A\x1b[B\x1b[C\x1b[D", {ext(72), ext(80), ext(77), ext(75)}},
        {"\x1bOA", {ext(72)}},
        {"\x1b[H\x1b[F\x1b[1~\x1b[4~", {ext(71), ext(79), ext(71), ext(79)}},
        {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {ext(82), ext(83), ext(73), ext(81)}},
        {"\x1bOP\x1bOS\x1b[15~\x1b[21~\x1b[24~", {ext(59), ext(62), ext(63), ext(68), ext(134)}},
        {"\x1b[[A\x1b[[E", {ext(59), ext(63)}},  // the Linux console's F1 and F5
        {"\x1b[1;5A", {ext(72)}},                // Ctrl-Up: the cursor key still
        {"\x1b[99~x", {"x"}},                    // unknown sequences are dropped
        {"\x7f", {"\b"}},
        {"\r", {"\r"}},
        {"\xc3\xa9", {"\x82"}},   // é is 130 in code page 437
        {"\xe2\x82\xac", {"?"}},  // the euro sign has no code page 437 byte
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode(c.bytes), c.keys) << "bytes: " << ::testing::PrintToString(c.bytes);
    }
}

TEST(KeyDecoder, SequenceSplitAcrossReadsIsOneKey) {
    KeyDecoder d;
    d.feed("\x1b");
    EXPECT_TRUE(d.pending());
    EXPECT_FALSE(d.has_key());
    d.feed("[");
    d.feed("A");
    EXPECT_FALSE(d.pending());
    EXPECT_EQ(d.take_key(), ext(72));
}

TEST(KeyDecoder, EscapeThatTimedOutBeforeItsLetterIsTwoKeys) {
    KeyDecoder d;
    d.feed("\x1b");
    d.escape_timed_out();
    d.feed("e");
    EXPECT_EQ(d.take_key(), "\x1b");
    EXPECT_EQ(d.take_key(), "e");
}

TEST(KeyDecoder, CursorReportsAreKeptApartFromKeys) {
    KeyDecoder d;
    d.feed("a\x1b[12;34Rb");
    EXPECT_EQ(d.take_cursor_report(), (Position{12, 34}));
    EXPECT_EQ(d.take_cursor_report(), std::nullopt);
    EXPECT_EQ(d.take_key(), "a");
    EXPECT_EQ(d.take_key(), "b");
    EXPECT_FALSE(d.has_key());
}

}  // namespace
}  // namespace velmor
