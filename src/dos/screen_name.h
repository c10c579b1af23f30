// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace velmor {

// The character set the host writes its names and texts in.
enum class HostCharset {
    Other,  // bytes, shown as the code page 437 characters they are
    Utf8,
};

// What stands on the screen for a character that code page 437 has no form for.
inline constexpr char kNoFormStandIn = '?';

// How a name that comes from the host (a file, a folder, the archive given on the command line)
// is shown: in a UTF-8 host each character of a valid UTF-8 name in the code page 437 cell that
// draws it (U+00E9 as 130, U+2665 as the heart of 3), kNoFormStandIn where there is none. A name
// that is not valid UTF-8, or any name in another host, stays its bytes. Only for the screen: files
// are found by the name's own bytes.
std::string screen_name(std::string_view name, HostCharset charset);

}  // namespace velmor
