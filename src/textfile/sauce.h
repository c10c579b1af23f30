// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmor {

// A SAUCE tail ends a file: the Ctrl-Z that ends its text, an optional COMNT block, the 128-byte
// record that starts with "SAUCE00", and perhaps a line end after the record that an editor or a
// conversion added. ANSI-art descriptions carry one.

// The longest a tail can be: its Ctrl-Z, 255 comment lines, the record and a CR LF.
inline constexpr std::size_t kMaxSauceTail = 1 + 5 + 64 * 255 + 128 + 2;

// Where the tail of `bytes` starts (the offset of its Ctrl-Z); nothing when they end in none.
std::optional<std::size_t> sauce_tail_start(std::string_view bytes);

// A tail as sauce_tail_start found it (the bytes from its Ctrl-Z on), its record's file-size
// field set to `text_size`, the length of the text before it. Everything else stays byte for byte.
std::string sauce_tail_for_text_size(std::string_view tail, std::uint64_t text_size);

}  // namespace velmor
