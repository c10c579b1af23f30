// SPDX-License-Identifier: MIT
#pragma once

#include <zip.h>

#include <string>

// What libzip says, as text: its words for an error, an archive's comment as stored.
namespace velmor {

// libzip's words for an error code ("Not a zip archive").
std::string zip_error_words(int zip_code);

// The archive comment exactly as stored: bytes, not converted from code page 437.
std::string raw_archive_comment(zip_t* archive);

}  // namespace velmor
