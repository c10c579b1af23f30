// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

namespace velmor {

// Code page 437, the character set of DOS text: one table of the 256 glyphs, shared by the screen
// and the companion commands.

// The Unicode character a code page 437 byte shows on the DOS screen. Control codes (0-31, 127)
// give the pictures the DOS screen showed for them.
char32_t cp437_glyph(unsigned char ch);
// Appends that glyph in UTF-8.
void append_cp437_as_utf8(std::string& out, unsigned char ch);
// The code page 437 byte for a character, when there is one (printable ones only: 32-126 and
// 128-255).
std::optional<unsigned char> cp437_from_code_point(char32_t cp);
// The byte whose cell the DOS screen draws as this character, when there is one: the printable
// ones, and the pictures of the control codes too (U+263A, the smiling face, is 1).
std::optional<unsigned char> cp437_cell_for(char32_t cp);

}  // namespace velmor
