// SPDX-License-Identifier: MIT
#pragma once

#include "posix/environment.h"

namespace velmor {

// True when the user's locale (LC_ALL, LC_CTYPE, LANG of `environment`) writes text in UTF-8.
// Asked of the C library and put back as it was, so nothing else of the process changes; a locale
// that is named but not installed still counts by its name ("de_DE.UTF-8"), as the terminal it
// was set for speaks it.
bool locale_is_utf8(const Environment& environment);

}  // namespace velmor
