// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string_view>

namespace velmor {

// Ctrl-Z, the end of a DOS text: nothing from it on is text.
inline constexpr char kCtrlZ = '\x1a';

// The text up to its first Ctrl-Z; all of it when it holds none.
constexpr std::string_view text_before_ctrl_z(std::string_view text) {
    return text.substr(0, text.find(kCtrlZ));
}

// A line of text ends at a CR or an LF; the other of the two directly after it belongs to that
// line end (CR LF, LF CR), while two of a kind (CR CR, LF LF) are two line ends.
constexpr bool is_line_end(char c) {
    return c == '\r' || c == '\n';
}
constexpr bool is_line_end_pair(char first, char next) {
    return is_line_end(first) && is_line_end(next) && first != next;
}

// The most a ZIP archive's comment can hold (its length is a 16-bit field of the end record).
inline constexpr std::size_t kMaxArchiveComment = 65535;

}  // namespace velmor
