// SPDX-License-Identifier: MIT
#include "zip/libzip_version.h"

#include <zip.h>

namespace velmor {

const char* libzip_version() {
    return zip_libzip_version();
}

}  // namespace velmor
