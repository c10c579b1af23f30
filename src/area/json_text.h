#pragma once

#include <string>
#include <string_view>

namespace velmor {

// `bytes` as a JSON string, quotes included. Names are bytes: each valid UTF-8 character is
// written as it is (`"` and `\` escaped, control characters as \u00XX), and each byte that is
// not part of one as the \uXXXX escape of the character code page 437 shows for it, so that the
// line is always valid UTF-8 and valid JSON.
std::string json_string(std::string_view bytes);

}  // namespace velmor
