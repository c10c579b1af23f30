// SPDX-License-Identifier: MIT
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/pkzip/archive_source.h"
#include "tools/pkzip/member_update.h"

namespace velmor {

class ProgressBar;

// pkzip's own update of an archive, without libzip: the layout libzip 1.7.3 gives, byte for byte.
//
// The old archive's front up to the first member replaced or deleted (all of it up to the
// directory when members are only added) is copied as it is. Every other member follows in the
// directory's order: the members kept as they are, their local header and data copied as stored
// (a member written with a data descriptor gets its sizes and CRC into its local header and loses
// the descriptor, as libzip writes it), the new ones deflated. Then the directory (the kept
// entries as stored, at their new offsets), Zip64's end records where the members are more than
// 65,535, and the end record with the comment as given, any bytes.
//
// What it holds of an archive of 100,000 members is the old directory's bytes and a few numbers a
// member. An archive it does not take (see open) is libzip's to update.
class ArchiveWriter {
  public:
    // The writer over `source` (open and locked; a missing archive is a new one). Nothing when
    // the old archive is not one this writer takes: not a plain one (read_central_directory), a
    // Zip64 field in an entry, or too large for an archive without Zip64 sizes and offsets.
    static std::optional<ArchiveWriter> open(ArchiveSource& source);

    // Puts the file `path` (as `file` found it) in as the member `member`, as put_member does
    // with libzip: in the place of the first file of the name (any case), the others of the name
    // gone, its look new_member_look's, the replaced member's comment kept.
    MemberPut put(const std::string& member, const std::filesystem::path& path,
                  const struct stat& file);
    // Whether a name is one this writer stores as libzip would: plain ASCII.
    static bool takes_name(std::string_view member);

    // The archive comment as stored, and a new one (any bytes).
    const std::string& comment() const { return comment_; }
    void set_comment(std::string comment);

    // How many members the new archive holds.
    std::size_t members() const;
    // Whether anything was put in or changed (else nothing is written).
    bool changed() const { return changed_; }

    // Whether every member that is copied after the front is one whose local header agrees with
    // its directory entry, so that its copy is what libzip writes; false: libzip's to update.
    bool copies_plainly();

    // Writes the new archive and replaces the old one with it (ArchiveSource::commit). Throws
    // ToolError.
    void write(ProgressBar& bar);

  private:
    struct Added {
        std::string name;
        std::filesystem::path path;
        MemberLook look{};
        std::string comment;
        std::time_t mtime = 0;
        bool store_if_larger = false;
        // Known once written.
        std::uint16_t method = 8;
        std::uint32_t crc = 0;
        std::uint64_t compressed_size = 0;
        std::uint64_t size = 0;
        std::uint16_t dos_time = 0;
        std::uint16_t dos_date = 0;
        bool text = true;
    };
    // One member of the new archive: an old one (its index in the old directory) or an added one.
    struct Slot {
        std::uint32_t index;
        bool added;
    };

    explicit ArchiveWriter(ArchiveSource& source) : source_(&source) {}

    std::string_view entry(std::size_t index) const;
    std::string_view name_of(const Slot& slot) const;
    MemberLook look_of(const Slot& slot) const;
    std::uint64_t clone_length() const;
    // The old member `index` as written after the front; its new offset.
    void copy_member(std::size_t index, std::uint64_t& pending_from, std::uint64_t& pending_length);
    // `progress` is told how much of the file was read so far.
    void write_added(Added& added, const std::function<void(std::uint64_t read)>& progress);
    void write_directory(const std::vector<std::uint64_t>& offsets);

    ArchiveSource* source_;
    std::string entries_;                // the old directory's entries, as stored
    std::vector<std::uint64_t> starts_;  // where each starts in entries_, and their end
    std::uint64_t directory_offset_ = 0;
    std::uint64_t old_size_ = 0;
    std::string comment_;
    std::vector<Slot> slots_;
    std::vector<Added> added_;
    std::vector<bool> replaced_;           // of the old members: replaced or deleted
    std::vector<std::uint32_t> in_place_;  // the old members whose place a new one takes
    // Of the old members copied after the front: the length of their local header.
    std::vector<std::uint32_t> local_lengths_;
    std::uint64_t growth_ = 0;  // what the added files may take at most
    std::uint64_t clone_ = 0;   // the front copied as it is
    bool changed_ = false;
    bool libzip_only_ = false;  // something only libzip writes as libzip does
};

}  // namespace velmor
