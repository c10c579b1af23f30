#pragma once

#include "run/host.h"

namespace velmor {

// Today's date in local time.
Date today();

}  // namespace velmor
