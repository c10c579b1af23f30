// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace velmor {

// Has the C library read the local time zone once for the whole process. With TZ unset it looks
// at /etc/localtime again at every conversion of a local time, which libzip makes for each member
// of each archive it opens; with TZ set it reads the zone once. So an unset TZ is set to that same
// file, which the C library then reads by the same rules: every time shown or written stays as
// it was. Call it first in main, before any thread starts.
void settle_time_zone();

// Whether `entry` ("NAME=value") of this process's environment is the one settle_time_zone added:
// no part of the environment the process was given, and so none of a program it starts.
bool is_settled_time_zone(std::string_view entry);

}  // namespace velmor
