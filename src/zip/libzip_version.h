// SPDX-License-Identifier: MIT
#pragma once

namespace velmor {

// The version of the libzip the program runs with ("1.7.3"), for --version.
const char* libzip_version();

}  // namespace velmor
