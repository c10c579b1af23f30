#pragma once

#include <zip.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

// An open libzip archive, discarded (nothing written) unless closed before.
struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipDiscard>;

// libzip's words for an error code ("Not a zip archive").
std::string zip_error_words(int zip_code);

// Our line for an archive libzip could not open: missing, not a ZIP archive, damaged, unreadable.
std::string open_failure_words(const std::string& display, const zip_error_t* error);

// A member's name exactly as stored: libzip would otherwise take names without the UTF-8 flag
// for CP437 and hand them out converted to UTF-8.
std::string raw_member_name(zip_t* archive, zip_uint64_t index);

// Every member stored under `name` without regard to case (a-z, as DOS compared), first to last.
// (ZIP_FL_OVERWRITE and plain zip_name_locate match exactly, and find one at most.)
std::vector<zip_uint64_t> find_members(zip_t* archive, std::string_view name);

// The archive comment exactly as stored.
std::string raw_archive_comment(zip_t* archive);

}  // namespace velmor
