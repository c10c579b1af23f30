// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace velmor {

// True when the component holds a DOS wildcard (* or ?).
bool has_dos_wildcard(std::string_view component);

// DOS wildcard match of one name component, without regard to case (A-Z only): `*` any run,
// `?` one character. As in DOS, a pattern ending in ".*" also matches a name without a dot, so
// `*.*` matches every name and `README.*` matches README.
bool dos_wildcard_match(std::string_view pattern, std::string_view name);

}  // namespace velmor
