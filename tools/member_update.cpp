#include "tools/member_update.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "tools/member_name.h"
#include "tools/tool_error.h"

namespace velmor {

namespace {

// What libzip gives a member it adds: made on Unix, a plain file of mode 0666.
constexpr zip_uint32_t kPlainFileAttributes = static_cast<zip_uint32_t>(S_IFREG | 0666) << 16;

[[noreturn]] void fail(zip_t* zip, const std::string& what) {
    throw ToolError(what + ": " + zip_strerror(zip));
}

}  // namespace

MemberPut put_member(zip_t* zip, const MemberNames& names, const std::string& member,
                     ZipSourceHandle data, std::time_t mtime) {
    const std::vector<zip_uint64_t> found = names.find(member);
    // The new member takes the place of the first file of the name; folder entries of the name
    // go (libzip renames no folder entry into a file).
    const auto slot = std::find_if(found.begin(), found.end(), [&](zip_uint64_t index) {
        return !is_folder_member(raw_member_name(zip, index));
    });
    for (const zip_uint64_t index : found) {
        if (slot == found.end() || index != *slot) {
            zip_delete(zip, index);
        }
    }
    if (slot == found.end()) {
        const zip_int64_t index =
            add_zip_member(zip, member.c_str(), std::move(data), ZIP_FL_ENC_GUESS);
        if (index < 0) {
            fail(zip, "adding " + member);
        }
        const auto at = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(zip, at, ZIP_CM_DEFLATE, 0) < 0 ||
            zip_file_set_mtime(zip, at, mtime, 0) < 0) {
            fail(zip, "adding " + member);
        }
        return found.empty() ? MemberPut::Added : MemberPut::Replaced;
    }
    const zip_uint64_t at = *slot;
    if (raw_member_name(zip, at) != member &&
        zip_file_rename(zip, at, member.c_str(), ZIP_FL_ENC_GUESS) < 0) {
        fail(zip, "renaming " + member);
    }
    if (!replace_zip_member(zip, at, std::move(data), 0)) {
        fail(zip, "replacing " + member);
    }
    // Replaced in place, libzip keeps the old member's method, encryption, extra fields (Info-ZIP's
    // timestamps among them, which would show its old date), comment and attributes (a link's,
    // say); none of them belongs to the new data.
    if (zip_set_file_compression(zip, at, ZIP_CM_DEFLATE, 0) < 0 ||
        zip_file_set_encryption(zip, at, ZIP_EM_NONE, nullptr) < 0 ||
        zip_file_extra_field_delete(zip, at, ZIP_EXTRA_FIELD_ALL, ZIP_FL_CENTRAL | ZIP_FL_LOCAL) <
            0 ||
        zip_file_set_comment(zip, at, nullptr, 0, 0) < 0 ||
        zip_file_set_external_attributes(zip, at, 0, ZIP_OPSYS_UNIX, kPlainFileAttributes) < 0 ||
        zip_file_set_mtime(zip, at, mtime, 0) < 0) {
        fail(zip, "replacing " + member);
    }
    return MemberPut::Replaced;
}

}  // namespace velmor
