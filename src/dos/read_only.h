// SPDX-License-Identifier: MIT
#pragma once

#include <sys/stat.h>

namespace velmor {

// DOS's read-only attribute on POSIX: a regular file without any write bit, whoever runs the
// system (root included). Such a file is neither written, replaced nor deleted.
constexpr bool is_dos_read_only(const struct stat& info) {
    return S_ISREG(info.st_mode) && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace velmor
