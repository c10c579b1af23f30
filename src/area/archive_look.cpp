// SPDX-License-Identifier: MIT
#include "area/archive_look.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <variant>

#include "common/archive_words.h"
#include "common/description_size.h"
#include "common/run_files.h"
#include "dos/dos_name_case.h"
#include "dos/dos_path.h"
#include "dos/file_failure.h"
#include "finish/archive_update.h"
#include "finish/tag_block.h"
#include "platform/archive/zip_archive_check.h"
#include "posix/posix_io.h"
#include "review/listing_preview.h"
#include "textfile/open_files.h"
#include "textfile/text_lines.h"
#include "textfile/text_reader.h"
#include "zip/archive_reader.h"
#include "zip/libzip_on_demand.h"

namespace velmor {

namespace {

// Whether a file of that DOS name is there.
bool file_there(OpenFiles& files, const std::string& name) {
    try {
        test_file_exists(files, name);
        return true;
    } catch (const FileFailure& failure) {
        if (failure.kind() == FileError::FileNotFound) {
            return false;
        }
        throw;
    }
}

// Where an archive's one FILE_ID.DIZ (its name in any case) is among its `count` members, each
// named by `name_of`: nothing when it has none or more than one.
template <typename NameOf>
std::optional<std::size_t> description_index(std::size_t count, const NameOf& name_of) {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < count; ++i) {
        if (dos_same_name(name_of(i), kDescription)) {
            if (found) {
                return std::nullopt;
            }
            found = i;
        }
    }
    return found;
}

}  // namespace

std::optional<std::string> archive_description(const std::string& archive) {
    const UniqueFd fd(open(archive.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!fd || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    // libzip is loaded only for an archive the plain reading does not take; where it cannot be
    // loaded, the run itself says so.
    try {
        ArchiveReader reader(fd.get(), archive);
        if (!reader.plain() && !reader.open_libzip()) {
            return std::nullopt;
        }
        const std::int64_t count = reader.count();
        const std::optional<std::size_t> found =
            description_index(count > 0 ? static_cast<std::size_t>(count) : 0,
                              [&](std::size_t i) { return reader.raw_name(i); });
        if (!found) {
            return std::nullopt;
        }
        const std::variant<MemberStat, std::string> st = reader.stat(*found);
        if (!std::holds_alternative<MemberStat>(st) ||
            std::get<MemberStat>(st).size > kMaxDescriptionBytes) {
            return std::nullopt;
        }
        std::string bytes;
        const std::string failure = reader.read(
            *found, [&bytes](const char* data, std::size_t size) { bytes.append(data, size); },
            [&bytes] { bytes.clear(); });
        if (!failure.empty()) {
            return std::nullopt;
        }
        return bytes;
    } catch (const LibzipUnavailable&) {
        return std::nullopt;
    }
}

PreparedForm prepared_form(const std::string& config_dir,
                           const std::optional<std::string>& replace_tags) {
    PreparedForm form;
    form.config_dir = config_dir;
    OpenFiles files;
    try {
        form.tag_block = read_tag_block(files, support_file(config_dir, kTag1));
        if (replace_tags) {
            form.old_tag_block = read_tag_block(files, *replace_tags);
        }
        if (file_there(files, support_file(config_dir, kCommentFile))) {
            form.comment = comment_as_stored(files, config_dir);
        }
        if (file_there(files, support_file(config_dir, kInsertList))) {
            form.list = support_file(config_dir, kInsertList);
        }
    } catch (const FileFailure&) {
        form.tag_block.reset();
    }
    for (const std::string& name : list_dos_folder("")) {
        if (name.size() < 4) {
            continue;
        }
        const std::string_view extension = std::string_view(name).substr(name.size() - 4);
        if (dos_same_name(extension, ".DIZ")) {
            form.descriptions.insert(dos_upper(name));
        } else if (dos_same_name(extension, ".ZIP")) {
            // In byte order: the first of a name in any case stays, unless one is it exactly.
            const std::string upper = dos_upper(name);
            if (name == upper) {
                form.archive_entries[upper] = name;
            } else {
                form.archive_entries.emplace(upper, name);
            }
        }
    }
    return form;
}

bool already_prepared(const std::string& archive, const PreparedForm& form) {
    if (!form.tag_block) {
        return false;
    }
    OpenFiles files;
    try {
        // A description kept from a failed update goes in on the next run; named as the run
        // names it, from the archive's name as the command tail gives it (upper-cased).
        const std::string kept = kept_description_name(dos_upper(archive));
        if (form.descriptions.contains(dos_upper(kept)) && file_there(files, kept)) {
            return false;
        }
        const std::optional<std::string> description = archive_description(archive);
        if (!description || !holds_tag_block(*description, *form.tag_block)) {
            return false;
        }
        // A re-tag's old block at the end, not the new one: the run takes it out.
        if (form.old_tag_block && !ends_with_tag_block(*description, *form.tag_block) &&
            ends_with_tag_block(*description, *form.old_tag_block)) {
            return false;
        }
        ArchiveExpectation expected;
        expected.member = kDescription;
        expected.member_bytes = *description;
        expected.comment = form.comment;
        expected.list = form.list;
        ZipArchiveCheck check;
        return !check.shortfall(archive, expected).has_value();
    } catch (const FileFailure&) {
        return false;
    }
}

std::string listing_entry(const std::string& archive, std::uint64_t size, const Date& date,
                          const std::string& description, HostCharset charset,
                          ListingFormat format) {
    return listing_entry_text(format, screen_name(archive, charset), size, date,
                              text_lines(description));
}

}  // namespace velmor
