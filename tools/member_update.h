#pragma once

#include <zip.h>

#include <ctime>
#include <string>

#include "tools/zip_archive.h"

namespace velmor {

// What put_member did with the name.
enum class MemberPut { Added, Replaced };

// Puts `data` into the archive as the member `member`, a new, plain member: deflated, not
// encrypted, dated `mtime`, without the extra fields, comment or attributes of a member it
// replaces. Every member that is `member` (MemberNames::find: any case, file or folder entry) is
// replaced by it, in the place of the first of them, so the name is never doubled; the other
// members, encrypted or not, are copied as they are. Throws ToolError
// ("replacing FILE_ID.DIZ: ...").
MemberPut put_member(zip_t* zip, const MemberNames& names, const std::string& member,
                     ZipSourceHandle data, std::time_t mtime);

}  // namespace velmor
