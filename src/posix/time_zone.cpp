// SPDX-License-Identifier: MIT
#include "posix/time_zone.h"

#include <cstdlib>

namespace velmor {

namespace {

// The file the C library takes the local zone from when TZ is unset; a leading colon says that
// the rest names a file.
constexpr std::string_view kLocalZone = ":/etc/localtime";

bool settled = false;

}  // namespace

void settle_time_zone() {
    if (std::getenv("TZ") == nullptr) {
        settled = setenv("TZ", kLocalZone.data(), 0) == 0;
    }
}

bool is_settled_time_zone(std::string_view entry) {
    return settled && entry.starts_with("TZ=") && entry.substr(3) == kLocalZone;
}

}  // namespace velmor
