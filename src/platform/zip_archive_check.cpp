#include "platform/zip_archive_check.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "dos/dos_name_case.h"
#include "dos/dos_path.h"
#include "dos/file_failure.h"
#include "platform/listed_files.h"
#include "posix/posix_io.h"
#include "zip/zip_handles.h"
#include "zip/zip_text.h"

namespace velmor {

namespace {

using Kind = ArchiveShortfall::Kind;

// The host file of the archive's DOS name; nothing when the name resolves to no file.
std::optional<std::filesystem::path> archive_path(std::string_view archive, struct stat& info) {
    FileResult<std::filesystem::path> path = try_resolve_dos_path(archive, NameUse::Open);
    if (path && stat(path.value().c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        return std::move(path).value();
    }
    return std::nullopt;
}

// Fills `buffer` with the next bytes of what a member is compared with: the count, 0 at its end,
// -1 when it cannot be read.
using ByteReader = std::function<zip_int64_t(char* buffer, std::size_t size)>;

// Whether member `index` holds exactly `size` bytes, the ones `expected` gives.
bool member_holds(zip_t* zip, zip_uint64_t index, zip_uint64_t size, const ByteReader& expected) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip, index, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0 ||
        st.size != size) {
        return false;
    }
    const ZipFileHandle member(zip_fopen_index(zip, index, 0));
    if (!member) {
        return false;
    }
    std::array<char, 65536> got{};
    std::array<char, 65536> want{};
    zip_uint64_t compared = 0;
    while (compared < size) {
        const zip_int64_t n = zip_fread(member.get(), got.data(), got.size());
        if (n <= 0) {
            return false;
        }
        std::size_t filled = 0;
        while (filled < static_cast<std::size_t>(n)) {
            const zip_int64_t m =
                expected(want.data() + filled, static_cast<std::size_t>(n) - filled);
            if (m <= 0) {
                return false;
            }
            filled += static_cast<std::size_t>(m);
        }
        if (std::memcmp(got.data(), want.data(), filled) != 0) {
            return false;
        }
        compared += static_cast<zip_uint64_t>(n);
    }
    // The member ends where its size says: a member longer than its entry claims is no match.
    return zip_fread(member.get(), got.data(), 1) == 0;
}

// The indexes of the members named `name` without regard to case.
std::vector<zip_uint64_t> members_named(zip_t* zip, std::string_view name) {
    std::vector<zip_uint64_t> found;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* member = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (member != nullptr && dos_same_name(member, name)) {
            found.push_back(static_cast<zip_uint64_t>(i));
        }
    }
    return found;
}

// Whether the file at `path` is a member as it is now.
bool file_is_member(zip_t* zip, const ListedFile& file) {
    const UniqueFd fd(open(file.path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!fd || fstat(fd.get(), &info) != 0) {
        return false;
    }
    const ByteReader from_file = [&](char* buffer, std::size_t size) {
        return static_cast<zip_int64_t>(read_some(fd.get(), buffer, size));
    };
    for (const zip_uint64_t index : members_named(zip, file.member)) {
        if (lseek(fd.get(), 0, SEEK_SET) == 0 &&
            member_holds(zip, index, static_cast<zip_uint64_t>(info.st_size), from_file)) {
            return true;
        }
    }
    return false;
}

std::optional<ArchiveShortfall> list_shortfall(zip_t* zip, const ArchiveExpectation& expected,
                                               const struct stat& archive) {
    const std::string& list = *expected.list;
    const FileResult<std::filesystem::path> path = try_resolve_dos_path(list, NameUse::Open);
    if (!path) {
        return ArchiveShortfall{Kind::ListUnreadable, file_error_words(path.failure().kind())};
    }
    std::string text;
    const UniqueFd fd(open(path.value().c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd || !read_to_end(fd.get(), text)) {
        return ArchiveShortfall{Kind::ListUnreadable,
                                file_error_words(file_error_from_errno(errno))};
    }
    for (const ListedFile& file :
         listed_files(text, archive.st_dev, archive.st_ino, expected.list_folder)) {
        if (!file_is_member(zip, file)) {
            return ArchiveShortfall{Kind::ListedMissing, file.member};
        }
    }
    return std::nullopt;
}

}  // namespace

bool ZipArchiveCheck::archive_exists(std::string_view archive) {
    struct stat info {};
    return archive_path(archive, info).has_value();
}

std::optional<ArchiveShortfall> ZipArchiveCheck::shortfall(std::string_view archive,
                                                           const ArchiveExpectation& expected) {
    struct stat info {};
    const std::optional<std::filesystem::path> path = archive_path(archive, info);
    if (!path) {
        return ArchiveShortfall{Kind::Gone, ""};
    }
    int code = 0;
    const ZipHandle zip(zip_open(path->c_str(), ZIP_RDONLY, &code));
    if (!zip) {
        if (code == ZIP_ER_NOENT) {
            return ArchiveShortfall{Kind::Gone, ""};
        }
        return ArchiveShortfall{Kind::Unreadable, zip_error_words(code)};
    }

    const std::vector<zip_uint64_t> found = members_named(zip.get(), expected.member);
    if (found.size() > 1) {
        return ArchiveShortfall{Kind::MemberRepeated, std::to_string(found.size())};
    }
    std::size_t taken = 0;
    const ByteReader from_bytes = [&](char* buffer, std::size_t size) {
        const std::size_t n = std::min(size, expected.member_bytes.size() - taken);
        std::copy_n(expected.member_bytes.data() + taken, n, buffer);
        taken += n;
        return static_cast<zip_int64_t>(n);
    };
    if (found.empty() ||
        !member_holds(zip.get(), found.front(), expected.member_bytes.size(), from_bytes)) {
        return ArchiveShortfall{Kind::MemberMissing, ""};
    }
    if (expected.comment && raw_archive_comment(zip.get()) != *expected.comment) {
        return ArchiveShortfall{Kind::CommentMissing, ""};
    }
    if (expected.list) {
        return list_shortfall(zip.get(), expected, info);
    }
    return std::nullopt;
}

}  // namespace velmor
