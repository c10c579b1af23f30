// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zip/zip_format.h"

namespace velmor {

// A member's name as its directory entry stores it, and where its local header starts.
struct StoredName {
    std::string name;  // byte for byte
    // The name of Info-ZIP's Unicode path field, when it has one that belongs to `name` (version
    // 1, the CRC of `name`): other readers take it in place of `name`.
    std::optional<std::string> unicode_path;
    // The offset of the member's local header (through the Zip64 field where it needs one);
    // nothing when the entry does not say.
    std::optional<std::uint64_t> local_header;
};

// The member names of an archive's central directory, in the order libzip numbers the members.
// libzip 1.7.3 hands out a NUL inside a stored name as a blank, and passes over a Unicode path
// that holds one, where other readers end the name at the NUL; this is how such a name is told
// apart. `size` is the archive's size and `count` the number of members libzip found. Empty when
// no end record (ZIP or Zip64) leads to a directory of exactly `count` whole entries.
std::vector<StoredName> stored_member_names(const ArchiveBytes& read_at, std::uint64_t size,
                                            std::uint64_t count);

// A member's directory entry as stored, its Zip64 fields applied.
struct DirectoryEntry {
    std::string name;  // byte for byte
    std::uint64_t size = 0;
    std::uint64_t compressed_size = 0;
    std::uint32_t crc = 0;
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::uint64_t local_header = 0;
    std::uint16_t dos_time = 0;
    std::uint16_t dos_date = 0;
    std::uint16_t made_by = 0;  // the system in the high byte
    std::uint32_t external_attributes = 0;
};

// An archive's directory, read without libzip.
struct CentralDirectory {
    std::vector<DirectoryEntry> entries;  // in the directory's order, as libzip numbers them
    std::string comment;                  // the archive comment, byte for byte
    std::uint64_t offset = 0;             // where the directory starts; every member lies before
    std::uint64_t size = 0;               // of the directory, up to its end record (or Zip64's)
};

// The directory of a plain archive of `size` bytes: one end record (ZIP, or ZIP and Zip64 that
// agree) at the very end, its comment running to the end of the file, one disk, and a directory
// right before it that its entries fill exactly, each entry whole and understood. Nothing for
// anything else, including what libzip 1.7.3 takes in a way of its own (a NUL in a name, a
// Unicode path or comment field, a UTF-8 flag on bytes that are not ASCII, an AES entry, extra
// fields cut short): the caller then asks libzip.
std::optional<CentralDirectory> read_central_directory(const ArchiveBytes& read_at,
                                                       std::uint64_t size);

// The walk of the same plain directory without keeping its entries: `visit` is given each entry in
// order, with where it starts in the archive (where parse_directory_entry takes it again) and its
// bytes as stored. Nothing when the archive is not plain; else its offset, size and comment,
// without entries.
struct DirectoryStep {
    std::uint64_t count = 0;           // entries in the directory
    std::uint64_t directory_size = 0;  // of the directory
    std::uint64_t at = 0;              // where this entry starts in the archive
    std::string_view stored;           // the whole entry's bytes
};
using DirectoryVisit = std::function<void(const DirectoryStep& step, DirectoryEntry&& entry)>;
std::optional<CentralDirectory> walk_central_directory(const ArchiveBytes& read_at,
                                                       std::uint64_t size,
                                                       const DirectoryVisit& visit);

// The directory entry at the start of `bytes` as the walk takes it; nothing when no such entry is
// there (the archive changed since the walk).
std::optional<DirectoryEntry> parse_directory_entry(std::string_view bytes);

// The number of entries of the same plain directory, without keeping them: nothing for anything
// read_central_directory does not take.
std::optional<std::uint64_t> plain_directory_entries(const ArchiveBytes& read_at,
                                                     std::uint64_t size);

// Reads a member's data in order: fills `buffer` with up to `size` bytes and gives their count,
// 0 at the end, -1 when it cannot be read.
using ByteReader = std::function<std::int64_t(char* buffer, std::size_t size)>;

// Whether `data` equals the next bytes `expected` gives.
bool next_bytes_equal(std::string_view data, const ByteReader& expected);

// A reader of `bytes` from their start; they must outlive it.
ByteReader reader_of(std::string_view bytes);

// Whether `entry` of `directory` certainly holds exactly the bytes `expected` gives (as many as
// the entry's size): its local header where the entry says, data stored or deflated, unencrypted,
// before the directory, decoding cleanly to that size and CRC. False when it does not, or when
// this cannot tell (another method, a damaged member, ...): libzip then has the last word.
bool member_certainly_holds(const ArchiveBytes& read_at, const CentralDirectory& directory,
                            const DirectoryEntry& entry, const ByteReader& expected);

// Whether the entry's data is of the kind read_member_data decodes: stored or deflated,
// unencrypted.
bool holds_plain_data(const DirectoryEntry& entry);

// Where read_member_data hands the data on, a block at a time; false stops it (so may a throw).
using DataSink = std::function<bool(std::string_view data)>;

// Hands the data of `entry` of `directory` to `sink` a block at a time, never more than the
// entry's size. Whether all of it came out whole, of that size and CRC, from a local header where
// the entry says: false when it did not, when this cannot tell or `sink` stopped, and then what
// `sink` got does not count (libzip has the last word).
bool read_member_data(const ArchiveBytes& read_at, const CentralDirectory& directory,
                      const DirectoryEntry& entry, const DataSink& sink);

// The time of a DOS date and time, in the local time zone, as libzip's stat gives it.
std::time_t dos_time_to_time(std::uint16_t time, std::uint16_t date);

}  // namespace velmor
