#pragma once

#include <optional>
#include <string>

namespace velmor {

// Appends the glyph a code page 437 byte shows on the DOS screen, in UTF-8.
void append_cp437_as_utf8(std::string& out, unsigned char ch);
// The code page 437 byte for a typed character, when there is one (printable ones only).
std::optional<unsigned char> cp437_from_code_point(char32_t cp);

}  // namespace velmor
