// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmor {

// Appends a Unicode code point in UTF-8.
void append_utf8(std::string& out, char32_t cp);

// The character that starts at `at` of a UTF-8 text, and `at` moved past it. For a byte that
// starts no valid character (a stray continuation byte, a cut-off or overlong form, a surrogate,
// a code point past U+10FFFF) nothing, and `at` moved past that one byte. Read only while `at` is
// inside the text.
std::optional<char32_t> next_utf8(std::string_view text, std::size_t& at);

// How many bytes next_utf8 needs for the character that starts with `lead`: 2 to 4 for a byte
// that starts a longer form, 1 for any other.
std::size_t utf8_length(unsigned char lead);

// True when the whole text is valid UTF-8.
bool is_utf8(std::string_view text);

}  // namespace velmor
