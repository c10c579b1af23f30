// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace velmor {

// Text that may hold any byte, made fit to be written to a terminal in a message line: each byte
// that could act on the terminal as '?'. Two variants, by who writes the line.

// A control byte: below 32, or 127.
constexpr bool is_control_byte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

// The control bytes as '?', every other byte as it is, so that a Linux name shows in the user's
// own character set: the companion commands' lines.
std::string printable_name(std::string_view text);

// Every byte outside printable ASCII (32 to 126) as '?': the built-in interpreter's lines, plain
// ASCII whatever the terminal's character set.
std::string printable_ascii(std::string_view text);

}  // namespace velmor
