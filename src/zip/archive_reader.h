// SPDX-License-Identifier: MIT
#pragma once

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zip/central_directory.h"
#include "zip/member_names.h"
#include "zip/zip_handles.h"

namespace velmor {

// What a member's directory entry says of it, from whichever reader gives the directory.
struct MemberStat {
    std::uint64_t size = 0;
    std::uint64_t compressed_size = 0;
    std::uint32_t crc = 0;
    std::uint16_t method = 0;
};

// Where the reader hands a member's data on, a block at a time. Throws to stop; the throw
// passes through read().
using ChunkSink = std::function<void(const char* data, std::size_t size)>;

// Reads libzip's member `index` to its end into `sink`, never more than the `size` bytes its
// entry states. What went wrong in words (a wrong CRC, which libzip finds once the data has been
// read; more or less data than stated), empty when nothing did.
std::string read_libzip_member(zip_t* zip, zip_uint64_t index, std::uint64_t size,
                               const ChunkSink& sink);

// The one reader of an archive. A plain archive (read_central_directory takes its directory) is
// read without libzip: its directory, names and members, each member's data decoded here and
// checked against its size and CRC. libzip opens the rest, and reads any member of a plain one
// whose data does not come out whole here, from its start again; it is opened when first needed,
// through a block cache over the same descriptor. Every member's bytes come out CRC-checked,
// whichever reads them.
class ArchiveReader {
  public:
    enum class Reading { PlainFirst, LibzipOnly };

    // The archive open as `fd`, which stays the caller's and must outlive the reader. `display`
    // names it in the words of a failure to open it.
    ArchiveReader(int fd, std::string display, Reading reading = Reading::PlainFirst);
    ArchiveReader(ArchiveReader&&) noexcept = default;
    ArchiveReader& operator=(ArchiveReader&&) noexcept = default;
    ~ArchiveReader();

    // libzip's archive is not freed with the reader but with the process: freeing the entries of
    // an archive of many members takes a fifth of a run of pkunzip that reads it.
    void keep_to_exit() { kept_ = true; }

    // Whether the plain directory is what the reader gives.
    bool plain() const { return plain_.has_value(); }
    // The members the caller will read are those `wanted` picks by index and name: where the
    // plain directory holds none, or one of them holds data it does not decode, libzip reads the
    // archive instead. False when libzip then opens none (open_failure says why).
    bool settle(const std::function<bool(std::size_t index, std::string_view name)>& wanted);
    // Opens libzip for the whole archive now, unless it is open; false when it opens none.
    bool open_libzip();
    // Our line for why libzip opened nothing, and libzip's code for it.
    const std::string& open_failure() const { return open_words_; }
    int open_failure_code() const { return open_code_; }

    // The members (libzip's count, once it reads the archive).
    std::int64_t count() const;
    // The member's name as stored (valid until another member is asked about).
    std::string_view raw_name(std::size_t index) const;
    // The member's name as other readers take it (up to a NUL, see MemberNames).
    std::string name(std::size_t index) const;
    // Whether that name holds a NUL.
    bool holds_nul(std::size_t index) const;
    // The system that made it (the high byte of "made by") and its external attributes.
    std::pair<std::uint8_t, std::uint32_t> origin(std::size_t index) const;
    // Its entry, or libzip's words for why it has none.
    std::variant<MemberStat, std::string> stat(std::size_t index) const;
    // Its date, in the local time zone, when its entry gives one (apart from stat: converting it
    // is most of what a look at 100,000 entries would cost).
    std::optional<std::time_t> mtime(std::size_t index) const;
    // The archive comment, raw.
    std::string comment() const;

    // Hands the member's data to `sink`. Where the plain reading fails, `restart` is called and
    // libzip reads it again from its start. What went wrong in words, empty when the data came
    // out whole, of its size and CRC: only then does what `sink` got count.
    std::string read(std::size_t index, const ChunkSink& sink,
                     const std::function<void()>& restart);
    // Whether the member holds exactly `size` bytes, the ones each reader `expected` makes
    // gives from their start.
    bool holds(std::size_t index, std::uint64_t size, const std::function<ByteReader()>& expected);
    // What is wrong with the member's data, in the words pkunzip gives for it (read as read()
    // reads it), or nothing when it reads whole.
    std::optional<std::string> fault(std::size_t index);

  private:
    // The plain directory's entry of the member, read again from the directory; nothing when it
    // is no longer there (the archive changed while it was read).
    const DirectoryEntry* entry(std::size_t index) const;
    // The bytes of that entry, whole, in the block of the directory read last (valid until the
    // next block is read); short when they could not be read.
    std::string_view entry_bytes(std::size_t index) const;
    // The member's entry when its data is shrunk, reduced or imploded (decoded here), else
    // nothing.
    std::optional<DirectoryEntry> old_method_entry(std::size_t index);
    // Where the archive's members end: its directory, or its end when libzip reads it.
    std::uint64_t members_end() const;

    int fd_;
    std::string display_;
    ArchiveBytes bytes_;
    // The plain directory without its entries: an archive of 100,000 members would hold them in
    // megabytes. Only where each starts (from the directory's start) is kept, a block of the
    // directory's bytes (members are mostly asked about in order, and their data lies elsewhere)
    // and the last entry asked about, read again from them.
    std::optional<CentralDirectory> plain_;
    std::vector<std::uint32_t> entry_at_;
    mutable std::string block_;
    mutable std::uint64_t block_at_ = 0;  // where block_ starts in the archive
    mutable std::size_t entry_index_ = SIZE_MAX;
    mutable std::optional<DirectoryEntry> entry_;
    ZipHandle zip_;
    std::optional<MemberNames> names_;
    bool zip_tried_ = false;
    std::string open_words_;
    int open_code_ = 0;
    bool kept_ = false;
};

// Whether the archive just written as `fd` (`display` in messages) reads back with `members`
// members: nothing when it does, else what is wrong, in words. libzip 1.7.3 copies some damaged
// members it could read into an archive it cannot open again; such an update must not replace the
// old archive.
std::optional<std::string> written_archive_fault(int fd, std::int64_t members,
                                                 const std::string& display);

// The same for an archive libzip reads from `written`.
std::optional<std::string> reread_fault(ZipSourceHandle written, zip_int64_t members);

}  // namespace velmor
