// SPDX-License-Identifier: MIT
#include "zip/central_directory.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "dos/dos_text.h"
#include "posix/posix_io.h"

namespace velmor {

namespace {

constexpr std::size_t kLocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kEntrySize = 46;
// Name, extra fields and comment each have a 16-bit length, so an entry takes at most 46 + 3 *
// 65535 = 196651 bytes.
constexpr std::uint64_t kLargestEntry = kEntrySize + 3 * std::uint64_t{65535};

// What an end record says of the directory, as stored: whether it fits the archive is for the
// callers to check.
struct Directory {
    std::uint64_t entries = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
};

// The directory an end record at `at` of `tail` names, as its own fields say.
Directory end_record_directory(std::string_view tail, std::size_t at) {
    return Directory{le(tail, at + 10, 2), le(tail, at + 12, 4), le(tail, at + 16, 4)};
}

bool at_a_limit(const Directory& directory) {
    return directory.entries == 0xFFFF || directory.size == 0xFFFFFFFF ||
           directory.offset == 0xFFFFFFFF;
}

// Where every end record of `tail` starts that has room for its fixed part, first to last.
std::vector<std::size_t> end_records(std::string_view tail) {
    std::vector<std::size_t> found;
    for (std::size_t at = tail.find("PK\x05\x06");
         at != std::string_view::npos && at + kEndRecordSize <= tail.size();
         at = tail.find("PK\x05\x06", at + 1)) {
        found.push_back(at);
    }
    return found;
}

// The Zip64 locator right before the end record at `end_record`, when there is one.
std::optional<std::string> zip64_locator(const ArchiveBytes& read_at, std::uint64_t end_record) {
    if (end_record < kLocatorSize) {
        return std::nullopt;
    }
    std::string locator = read_at(end_record - kLocatorSize, kLocatorSize);
    if (locator.size() != kLocatorSize || !locator.starts_with("PK\x06\x07")) {
        return std::nullopt;
    }
    return locator;
}

// The Zip64 end record a locator points to, as stored, and where it is.
struct Zip64End {
    std::uint64_t offset = 0;
    std::string record;
    Directory directory() const {
        return Directory{le(record, 32, 8), le(record, 40, 8), le(record, 48, 8)};
    }
};

std::optional<Zip64End> zip64_end(const ArchiveBytes& read_at, std::string_view locator) {
    Zip64End found{le(locator, 8, 8), {}};
    found.record = read_at(found.offset, kZip64EndSize);
    if (found.record.size() != kZip64EndSize || !found.record.starts_with("PK\x06\x06")) {
        return std::nullopt;
    }
    return found;
}

// The directory an end record at `at` of the archive's tail names, through its Zip64 record when
// a field is at its limit.
std::optional<Directory> directory_of(const ArchiveBytes& read_at, std::string_view tail,
                                      std::uint64_t tail_offset, std::size_t at) {
    const Directory found = end_record_directory(tail, at);
    if (!at_a_limit(found)) {
        return found;
    }
    const std::optional<std::string> locator = zip64_locator(read_at, tail_offset + at);
    const std::optional<Zip64End> zip64 = locator ? zip64_end(read_at, *locator) : std::nullopt;
    return zip64 ? std::optional(zip64->directory()) : std::nullopt;
}

// A directory entry's parts: its fixed part, name, extra field and comment.
struct EntryParts {
    std::string_view fixed;
    std::string_view name;
    std::string_view extra;
    std::string_view comment;
    std::size_t length = 0;  // of the whole entry
};

// The directory entry at the start of `bytes`; nothing when no whole one is there.
std::optional<EntryParts> entry_parts(std::string_view bytes) {
    if (bytes.size() < kEntrySize || bytes.substr(0, 4) != "PK\x01\x02") {
        return std::nullopt;
    }
    const std::size_t name = le(bytes, 28, 2);
    const std::size_t extra = le(bytes, 30, 2);
    const std::size_t comment = le(bytes, 32, 2);
    if (bytes.size() - kEntrySize < name + extra + comment) {
        return std::nullopt;
    }
    return EntryParts{bytes.substr(0, kEntrySize), bytes.substr(kEntrySize, name),
                      bytes.substr(kEntrySize + name, extra),
                      bytes.substr(kEntrySize + name + extra, comment),
                      kEntrySize + name + extra + comment};
}

constexpr std::uint16_t kUnicodePathField = 0x7075;
constexpr std::size_t kUnicodePathHead = 5;  // version 1, the CRC of the stored name

// The name from the Unicode path field, if there is one that belongs to `name`. The field carries
// the CRC-32 of the stored name it was made for, so one left behind when a tool renamed the member
// does not match and is passed over.
std::optional<std::string> unicode_path(std::string_view name, std::string_view extra) {
    for (const ExtraField& field : extra_fields(extra)) {
        if (field.id == kUnicodePathField && field.data.size() >= kUnicodePathHead &&
            field.data[0] == 1 &&
            le(field.data, 1, 4) == crc32(0, reinterpret_cast<const Bytef*>(name.data()),
                                          static_cast<uInt>(name.size()))) {
            return std::string(field.data.substr(kUnicodePathHead));
        }
    }
    return std::nullopt;
}

constexpr std::uint16_t kZip64Field = 0x0001;

// Where the local header of a directory entry (its fixed part `entry`, its extra fields `extra`)
// starts: its 32-bit offset, or at its limit the Zip64 field's, which comes after the sizes that
// are at theirs.
std::optional<std::uint64_t> local_header_offset(std::string_view entry, std::string_view extra) {
    const std::uint64_t offset = le(entry, 42, 4);
    if (offset != 0xFFFFFFFF) {
        return offset;
    }
    const std::vector<ExtraField> fields = extra_fields(extra);
    const auto zip64 = std::find_if(fields.begin(), fields.end(),
                                    [](const ExtraField& f) { return f.id == kZip64Field; });
    // The Zip64 field holds only values whose 32-bit field is at its limit, sizes first. With just
    // the uncompressed size at its limit the offset stands at byte 8 and the field needs 16 bytes;
    // with both sizes there it stands at byte 16.
    const std::size_t at =
        (le(entry, 24, 4) == 0xFFFFFFFF ? 8U : 0U) + (le(entry, 20, 4) == 0xFFFFFFFF ? 8U : 0U);
    if (zip64 == fields.end() || zip64->data.size() < at + 8) {
        return std::nullopt;
    }
    return le(zip64->data, at, 8);
}

std::vector<StoredName> walk(std::string_view directory, std::uint64_t count) {
    std::vector<StoredName> names;
    // Each entry takes kEntrySize bytes at least: a count larger than the directory holds is
    // found out below, not reserved for.
    names.reserve(
        static_cast<std::size_t>(std::min<std::uint64_t>(count, directory.size() / kEntrySize)));
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::optional<EntryParts> entry = entry_parts(directory);
        if (!entry) {
            return {};
        }
        names.push_back(StoredName{std::string(entry->name),
                                   unicode_path(entry->name, entry->extra),
                                   local_header_offset(entry->fixed, entry->extra)});
        directory.remove_prefix(entry->length);
    }
    return names;
}

}  // namespace

std::vector<StoredName> stored_member_names(const ArchiveBytes& read_at, std::uint64_t size,
                                            std::uint64_t count) {
    if (size < kEndRecordSize) {
        return {};
    }
    const std::uint64_t tail_length =
        std::min<std::uint64_t>(size, kEndRecordSize + kMaxArchiveComment);
    const std::uint64_t tail_offset = size - tail_length;
    const std::string tail = read_at(tail_offset, static_cast<std::size_t>(tail_length));
    // Every end record from the last one back, as libzip looks for the one that holds.
    const std::vector<std::size_t> records = end_records(tail);
    for (std::size_t i = records.size(); i-- > 0;) {
        const std::size_t at = records[i];
        const std::optional<Directory> directory = directory_of(read_at, tail, tail_offset, at);
        // A directory of `count` entries takes from kEntrySize to kLargestEntry bytes for each.
        if (!directory || directory->entries != count || directory->offset > size ||
            directory->size > size - directory->offset || directory->size / kEntrySize < count ||
            directory->size / kLargestEntry > count) {
            continue;
        }
        std::vector<StoredName> names =
            walk(read_at(directory->offset, static_cast<std::size_t>(directory->size)), count);
        if (!names.empty() || count == 0) {
            return names;
        }
    }
    return {};
}

namespace {

// libzip looks for end records in this much of the archive's tail.
constexpr std::uint64_t kTailWindow = kEndRecordSize + kMaxArchiveComment + kLocatorSize;
constexpr std::size_t kZip64EndBody = 44;  // the record's own length field, without extensions
constexpr std::uint16_t kUnicodeCommentField = 0x6375;
constexpr std::uint16_t kAesField = 0x9901;
constexpr std::uint16_t kAesMethod = 99;

// Whether libzip takes `text` for ASCII where the UTF-8 flag is set: printable, tab, CR, LF. It
// checks anything else as UTF-8 and refuses the archive for a control character.
bool is_plain_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte > 31 && byte < 128) || c == '\r' || c == '\n' || c == '\t';
    });
}

// The directory entry at the start of `bytes` and how many bytes it takes; nothing when it is
// not a whole entry of the kind read_central_directory takes.
std::optional<std::pair<DirectoryEntry, std::size_t>> plain_entry(std::string_view bytes) {
    const std::optional<EntryParts> parts = entry_parts(bytes);
    if (!parts || le(bytes, 34, 2) != 0) {  // the disk it starts on
        return std::nullopt;
    }
    DirectoryEntry entry;
    entry.flags = static_cast<std::uint16_t>(le(bytes, 8, 2));
    entry.method = static_cast<std::uint16_t>(le(bytes, 10, 2));
    entry.crc = static_cast<std::uint32_t>(le(bytes, 16, 4));
    entry.compressed_size = le(bytes, 20, 4);
    entry.size = le(bytes, 24, 4);
    entry.local_header = le(bytes, 42, 4);
    entry.dos_time = static_cast<std::uint16_t>(le(bytes, 12, 2));
    entry.dos_date = static_cast<std::uint16_t>(le(bytes, 14, 2));
    entry.made_by = static_cast<std::uint16_t>(le(bytes, 4, 2));
    entry.external_attributes = static_cast<std::uint32_t>(le(bytes, 38, 4));
    const std::string_view name = parts->name;
    const std::string_view comment = parts->comment;
    if (name.empty() || name.find('\0') != std::string_view::npos || entry.method == kAesMethod ||
        ((entry.flags & kUtf8Flag) != 0 && (!is_plain_ascii(name) || !is_plain_ascii(comment)))) {
        return std::nullopt;
    }
    const ExtraFields fields = split_extra_fields(parts->extra);
    if (!fields.whole) {
        return std::nullopt;
    }
    const ExtraField* zip64 = nullptr;
    for (const ExtraField& field : fields.fields) {
        if (field.id == kUnicodePathField || field.id == kUnicodeCommentField ||
            field.id == kAesField || (field.id == kZip64Field && zip64 != nullptr)) {
            return std::nullopt;
        }
        if (field.id == kZip64Field) {
            zip64 = &field;
        }
    }
    // The Zip64 field holds the values at their limit, in this order, and nothing else.
    std::size_t taken = 0;
    for (std::uint64_t* value : {&entry.size, &entry.compressed_size, &entry.local_header}) {
        if (*value != 0xFFFFFFFF) {
            continue;
        }
        if (zip64 == nullptr || zip64->data.size() < taken + 8) {
            return std::nullopt;
        }
        *value = le(zip64->data, taken, 8);
        taken += 8;
    }
    if (taken != 0 && zip64->data.size() != taken) {
        return std::nullopt;
    }
    entry.name = std::string(name);
    return std::pair{std::move(entry), parts->length};
}

// Where the directory of the end record at `record` (the archive's tail from `tail_offset`)
// starts, its size, its entry count and where it ends; nothing when the record is not of one
// disk, or its Zip64 record does not agree with it.
std::optional<std::pair<Directory, std::uint64_t>> plain_directory(const ArchiveBytes& read_at,
                                                                   std::string_view tail,
                                                                   std::uint64_t tail_offset,
                                                                   std::size_t record) {
    const std::uint64_t record_offset = tail_offset + record;
    const Directory ends = end_record_directory(tail, record);
    if (le(tail, record + 4, 4) != 0 || le(tail, record + 8, 2) != ends.entries) {
        return std::nullopt;  // another disk
    }
    const std::optional<std::string> locator = zip64_locator(read_at, record_offset);
    if (!locator) {
        if (at_a_limit(ends)) {
            return std::nullopt;
        }
        return std::pair{ends, record_offset};
    }
    const std::uint64_t zip64_offset = le(*locator, 8, 8);
    if (le(*locator, 4, 4) != 0 || le(*locator, 16, 4) != 1 ||
        zip64_offset + kZip64EndSize != record_offset - kLocatorSize) {
        return std::nullopt;
    }
    const std::optional<Zip64End> end = zip64_end(read_at, *locator);
    if (!end) {
        return std::nullopt;
    }
    const std::string& zip64 = end->record;
    if (le(zip64, 4, 8) != kZip64EndBody || le(zip64, 16, 4) != 0 || le(zip64, 20, 4) != 0 ||
        le(zip64, 24, 8) != le(zip64, 32, 8)) {
        return std::nullopt;
    }
    const Directory found = end->directory();
    const auto agrees = [](std::uint64_t small, std::uint64_t limit, std::uint64_t wide) {
        return small == limit || small == wide;
    };
    if (!agrees(ends.entries, 0xFFFF, found.entries) ||
        !agrees(ends.size, 0xFFFFFFFF, found.size) ||
        !agrees(ends.offset, 0xFFFFFFFF, found.offset)) {
        return std::nullopt;
    }
    return std::pair{found, zip64_offset};
}

}  // namespace

namespace {

// A directory read a block at a time, so that the megabytes of one of 100,000 entries are never
// held whole: the bytes from the next entry on, that entry whole where the directory holds it.
class DirectoryWindow {
  public:
    DirectoryWindow(const ArchiveBytes& read_at, std::uint64_t offset, std::uint64_t size)
        : read_at_(read_at), offset_(offset), size_(size) {}

    // Nothing when a read fell short.
    std::optional<std::string_view> next() {
        if (fill(kEntrySize)) {
            const std::string_view fixed = view();
            fill(kEntrySize + le(fixed, 28, 2) + le(fixed, 30, 2) + le(fixed, 32, 2));
        }
        return failed_ ? std::nullopt : std::optional(view());
    }
    void consume(std::size_t length) { at_ += length; }
    // Where the next entry starts in the archive.
    std::uint64_t position() const { return offset_ + read_ - (buffer_.size() - at_); }
    bool at_end() const { return !failed_ && at_ == buffer_.size() && read_ == size_; }

  private:
    static constexpr std::size_t kBlock = std::size_t{256} * 1024;

    std::string_view view() const { return std::string_view(buffer_).substr(at_); }
    // Whether `length` bytes from the next entry on are in the buffer, read as needed.
    bool fill(std::size_t length) {
        while (buffer_.size() - at_ < length && read_ < size_ && !failed_) {
            buffer_.erase(0, at_);
            at_ = 0;
            const auto block = static_cast<std::size_t>(
                std::min<std::uint64_t>(std::max(kBlock, length - buffer_.size()), size_ - read_));
            const std::string more = read_at_(offset_ + read_, block);
            failed_ = more.size() != block;
            buffer_ += more;
            read_ += more.size();
        }
        return buffer_.size() - at_ >= length;
    }

    const ArchiveBytes& read_at_;
    std::uint64_t offset_;
    std::uint64_t size_;
    std::uint64_t read_ = 0;  // of the directory, into the buffer
    std::string buffer_;
    std::size_t at_ = 0;  // where the next entry starts in the buffer
    bool failed_ = false;
};

}  // namespace

std::optional<CentralDirectory> walk_central_directory(const ArchiveBytes& read_at,
                                                       std::uint64_t size,
                                                       const DirectoryVisit& keep) {
    if (size < kEndRecordSize) {
        return std::nullopt;
    }
    const std::uint64_t tail_length = std::min(size, kTailWindow);
    const std::uint64_t tail_offset = size - tail_length;
    const std::string tail = read_at(tail_offset, static_cast<std::size_t>(tail_length));
    if (tail.size() != tail_length) {
        return std::nullopt;
    }
    // Exactly one end record where libzip looks, its comment running to the end: with more,
    // libzip weighs them against each other.
    const std::vector<std::size_t> records = end_records(tail);
    const std::optional<std::size_t> record =
        records.size() == 1 ? std::optional(records.front()) : std::nullopt;
    if (!record || *record + kEndRecordSize + le(tail, *record + 20, 2) != tail.size()) {
        return std::nullopt;
    }
    const auto directory = plain_directory(read_at, tail, tail_offset, *record);
    if (!directory) {
        return std::nullopt;
    }
    const auto& [found, end] = *directory;
    if (found.offset > end || found.size != end - found.offset ||
        found.size / kEntrySize < found.entries) {
        return std::nullopt;
    }
    CentralDirectory read;
    read.offset = found.offset;
    read.size = found.size;
    read.comment = tail.substr(*record + kEndRecordSize);
    DirectoryWindow window(read_at, found.offset, found.size);
    for (std::uint64_t i = 0; i < found.entries; ++i) {
        const std::optional<std::string_view> rest = window.next();
        if (!rest) {
            return std::nullopt;
        }
        std::optional<std::pair<DirectoryEntry, std::size_t>> entry = plain_entry(*rest);
        // Every member's local header before the directory.
        if (!entry || entry->first.local_header >= found.offset ||
            found.offset - entry->first.local_header < kLocalHeaderSize) {
            return std::nullopt;
        }
        keep(DirectoryStep{found.entries, found.size, window.position(),
                           rest->substr(0, entry->second)},
             std::move(entry->first));
        window.consume(entry->second);
    }
    if (!window.at_end()) {
        return std::nullopt;
    }
    return read;
}

std::optional<DirectoryEntry> parse_directory_entry(std::string_view bytes) {
    std::optional<std::pair<DirectoryEntry, std::size_t>> entry = plain_entry(bytes);
    return entry ? std::optional(std::move(entry->first)) : std::nullopt;
}

std::optional<CentralDirectory> read_central_directory(const ArchiveBytes& read_at,
                                                       std::uint64_t size) {
    std::vector<DirectoryEntry> entries;
    std::optional<CentralDirectory> read = walk_central_directory(
        read_at, size, [&entries](const DirectoryStep& step, DirectoryEntry&& entry) {
            if (entries.empty()) {
                entries.reserve(static_cast<std::size_t>(step.count));
            }
            entries.push_back(std::move(entry));
        });
    if (read) {
        read->entries = std::move(entries);
    }
    return read;
}

std::optional<std::uint64_t> plain_directory_entries(const ArchiveBytes& read_at,
                                                     std::uint64_t size) {
    std::uint64_t entries = 0;
    if (!walk_central_directory(
            read_at, size, [&entries](const DirectoryStep&, DirectoryEntry&&) { ++entries; })) {
        return std::nullopt;
    }
    return entries;
}

namespace {

constexpr std::size_t kChunk = 65536;

}  // namespace

bool next_bytes_equal(std::string_view data, const ByteReader& expected) {
    thread_local std::array<char, kChunk> want{};
    while (!data.empty()) {
        const std::size_t length = std::min(data.size(), want.size());
        std::size_t filled = 0;
        while (filled < length) {
            const std::int64_t n = expected(want.data() + filled, length - filled);
            if (n <= 0) {
                return false;
            }
            filled += static_cast<std::size_t>(n);
        }
        if (std::memcmp(data.data(), want.data(), length) != 0) {
            return false;
        }
        data.remove_prefix(length);
    }
    return true;
}

// The reader keeps a view, not a copy, so the bytes must outlive it. Each call moves it on, and
// once all are given it returns 0.
ByteReader reader_of(std::string_view bytes) {
    return [bytes](char* buffer, std::size_t size) mutable {
        const std::size_t n = std::min(size, bytes.size());
        std::copy_n(bytes.data(), n, buffer);
        bytes.remove_prefix(n);
        return static_cast<std::int64_t>(n);
    };
}

bool holds_plain_data(const DirectoryEntry& entry) {
    return (entry.flags & kEncryptedFlag) == 0 &&
           (entry.method == kStored || entry.method == kDeflated);
}

bool read_member_data(const ArchiveBytes& read_at, const CentralDirectory& directory,
                      const DirectoryEntry& entry, const DataSink& sink) {
    if (!holds_plain_data(entry) ||
        (entry.method == kStored && entry.compressed_size != entry.size)) {
        return false;
    }
    const std::optional<LocalHeader> header = read_local_header(read_at, entry.local_header);
    if (!header) {
        return false;
    }
    const std::uint64_t start = header->data();
    if (start > directory.offset || directory.offset - start < entry.compressed_size) {
        return false;
    }
    uLong crc = crc32(0, nullptr, 0);
    std::uint64_t produced = 0;
    const auto take = [&](std::string_view data) {
        produced += data.size();
        if (produced > entry.size || !sink(data)) {
            return false;
        }
        crc =
            crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
        return true;
    };
    std::uint64_t at = 0;
    if (entry.method == kStored) {
        while (at < entry.compressed_size) {
            const std::string data =
                read_at(start + at, static_cast<std::size_t>(std::min<std::uint64_t>(
                                        kChunk, entry.compressed_size - at)));
            if (data.empty() || !take(data)) {
                return false;
            }
            at += data.size();
        }
        return produced == entry.size && crc == entry.crc;
    }
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return false;
    }
    // Ended also when the sink throws.
    const std::unique_ptr<z_stream, int (*)(z_stream*)> end(&stream, inflateEnd);
    // One block for every member, not cleared for each: pkunzip reads thousands of small ones.
    thread_local std::array<char, kChunk> out{};
    std::string input;
    int status = Z_OK;
    while (status == Z_OK) {
        if (stream.avail_in == 0 && at < entry.compressed_size) {
            input = read_at(start + at, static_cast<std::size_t>(std::min<std::uint64_t>(
                                            kChunk, entry.compressed_size - at)));
            if (input.empty()) {
                break;
            }
            at += input.size();
            stream.next_in = reinterpret_cast<Bytef*>(input.data());
            stream.avail_in = static_cast<uInt>(input.size());
        }
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        status = inflate(&stream, Z_NO_FLUSH);
        const std::size_t got = out.size() - stream.avail_out;
        if ((status != Z_OK && status != Z_STREAM_END) || !take({out.data(), got})) {
            status = Z_DATA_ERROR;
        }
    }
    // The stream ends exactly where the member's data does.
    return status == Z_STREAM_END && stream.avail_in == 0 && at == entry.compressed_size &&
           produced == entry.size && crc == entry.crc;
}

bool member_certainly_holds(const ArchiveBytes& read_at, const CentralDirectory& directory,
                            const DirectoryEntry& entry, const ByteReader& expected) {
    return read_member_data(read_at, directory, entry, [&](std::string_view data) {
        return next_bytes_equal(data, expected);
    });
}

// Date 0x5A21 gives year 45 + 1980 = 2025, month 1 and day 1; time 0x6A2F gives 13:17:30, the
// seconds being stored halved. mktime takes them as local time and carries over values out of
// range: a date of 0 becomes November 30, 1979.
std::time_t dos_time_to_time(std::uint16_t time, std::uint16_t date) {
    std::tm parts{};
    parts.tm_isdst = -1;  // as the date falls
    parts.tm_year = ((date >> 9) & 127) + 1980 - 1900;
    parts.tm_mon = ((date >> 5) & 15) - 1;
    parts.tm_mday = date & 31;
    parts.tm_hour = (time >> 11) & 31;
    parts.tm_min = (time >> 5) & 63;
    parts.tm_sec = (time << 1) & 62;
    return std::mktime(&parts);
}

}  // namespace velmor
