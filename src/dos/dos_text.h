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

// The most a ZIP archive's comment can hold (its length is a 16-bit field of the end record).
inline constexpr std::size_t kMaxArchiveComment = 65535;

}  // namespace velmor
