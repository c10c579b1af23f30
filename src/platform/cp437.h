#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmor {

// The glyph a code page 437 byte shows on the DOS screen, as a Unicode code point.
char32_t cp437_code_point(unsigned char ch);
void append_cp437_as_utf8(std::string& out, unsigned char ch);
std::string cp437_to_utf8(std::string_view cp437);
// The code page 437 byte for a typed character, when there is one (printable ones only).
std::optional<unsigned char> cp437_from_code_point(char32_t cp);

}  // namespace velmor
