// SPDX-License-Identifier: MIT
#include "tools/pkzip/archive_writer.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>

#include "dos/dos_text.h"
#include "dos/member_choice.h"
#include "posix/posix_io.h"
#include "tools/common/tool_error.h"
#include "tools/pkzip/member_source.h"
#include "tools/pkzip/progress_bar.h"
#include "zip/zip_format.h"

namespace velmor {

namespace {

constexpr std::size_t kEntrySize = 46;
constexpr std::uint16_t kDataDescriptor = 0x0008;
constexpr std::uint64_t kLimit32 = 0xFFFFFFFF;
constexpr std::uint64_t kZip64Entries = 0xFFFF;
constexpr std::size_t kChunk = std::size_t{64} * 1024;

// What libzip 1.7.3 writes for a new member: made by version 6.3, version 2.0 needed, deflated
// at its best (the flag of maximum compression).
constexpr std::uint16_t kMadeByVersion = 63;
constexpr std::uint16_t kNeededVersion = 20;
constexpr std::uint16_t kBestCompression = 0x0002;
// The buffer within which libzip may store a member in place of deflating it.
constexpr std::size_t kStoreLimit = 8192;
constexpr std::size_t kDescriptorSize = 16;  // with its signature
constexpr std::uint16_t kZip64Version = 45;

// The fields libzip writes itself in a local header it writes: a member holding one is libzip's.
bool field_libzip_writes(std::uint16_t id) {
    return id == 0x0001 || id == 0x6375 || id == 0x7075;
}

bool is_plain_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void put16(std::string& to, std::uint64_t value) {
    to.push_back(static_cast<char>(value & 0xFF));
    to.push_back(static_cast<char>((value >> 8) & 0xFF));
}
void put32(std::string& to, std::uint64_t value) {
    put16(to, value & 0xFFFF);
    put16(to, (value >> 16) & 0xFFFF);
}
void put64(std::string& to, std::uint64_t value) {
    put32(to, value & kLimit32);
    put32(to, value >> 32);
}
// A written member's flags, method, time, CRC and sizes, as its local header and its directory
// entry both hold them.
template <typename Written>
void put_written_fields(std::string& to, const Written& added) {
    put16(to, added.method == kStored ? 0 : kBestCompression);
    put16(to, added.method);
    put16(to, added.dos_time);
    put16(to, added.dos_date);
    put32(to, added.crc);
    put32(to, added.compressed_size);
    put32(to, added.size);
}
void set16(std::string& in, std::size_t at, std::uint64_t value) {
    in[at] = static_cast<char>(value & 0xFF);
    in[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}
void set32(std::string& in, std::size_t at, std::uint64_t value) {
    set16(in, at, value & 0xFFFF);
    set16(in, at + 2, (value >> 16) & 0xFFFF);
}

// A time as DOS stores it, in the local time zone: years before 1980 as 1980.
std::pair<std::uint16_t, std::uint16_t> dos_time_of(std::time_t time) {
    std::tm parts{};
    localtime_r(&time, &parts);
    const int year = std::max(parts.tm_year + 1900 - 1980, 0);
    const auto dos_time =
        static_cast<std::uint16_t>(parts.tm_hour << 11 | parts.tm_min << 5 | parts.tm_sec >> 1);
    const auto dos_date =
        static_cast<std::uint16_t>(year << 9 | (parts.tm_mon + 1) << 5 | parts.tm_mday);
    return {dos_time, dos_date};
}

// A DOS date and time as libzip writes a member's it read: through the local time, so that a
// time that does not exist (hour 25, second 60, an hour the clocks skip) comes out as the one it
// means. The last one asked is remembered: the members of an archive mostly share theirs.
std::pair<std::uint16_t, std::uint16_t> as_libzip_dates(std::uint16_t time, std::uint16_t date) {
    thread_local std::uint32_t asked = 0xFFFFFFFF;
    thread_local std::pair<std::uint16_t, std::uint16_t> given;
    const std::uint32_t key = static_cast<std::uint32_t>(date) << 16 | time;
    if (key != asked) {
        given = dos_time_of(dos_time_to_time(time, date));
        asked = key;
    }
    return given;
}

[[noreturn]] void too_large() {
    throw ToolError("the archive would grow beyond 4 GB");
}

std::uint64_t checked32(std::uint64_t value) {
    if (value >= kLimit32) {
        too_large();
    }
    return value;
}

}  // namespace

std::optional<ArchiveWriter> ArchiveWriter::open(ArchiveSource& source) {
    ArchiveWriter writer(source);
    if (!source.exists()) {
        return writer;
    }
    writer.old_size_ = static_cast<std::uint64_t>(source.info().st_size);
    bool zip64 = false;
    const std::optional<CentralDirectory> directory = walk_central_directory(
        source.old_bytes(), writer.old_size_, [&](const DirectoryStep& step, DirectoryEntry&&) {
            const std::string_view stored = step.stored;
            if (writer.starts_.empty()) {
                writer.entries_.reserve(static_cast<std::size_t>(step.directory_size));
                writer.starts_.reserve(static_cast<std::size_t>(step.count) + 1);
            }
            const std::size_t name = le16(stored, 28);
            const std::size_t extra = le16(stored, 30);
            for (const ExtraField& field : extra_fields(stored.substr(kEntrySize + name, extra))) {
                zip64 = zip64 || field.id == 0x0001;
            }
            writer.starts_.push_back(writer.entries_.size());
            writer.entries_.append(stored);
        });
    if (!directory || zip64 || writer.old_size_ >= kLimit32 || writer.starts_.size() >= kLimit32) {
        return std::nullopt;
    }
    writer.starts_.push_back(writer.entries_.size());
    writer.directory_offset_ = directory->offset;
    writer.comment_ = directory->comment;
    const std::size_t count = writer.starts_.size() - 1;
    writer.slots_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        writer.slots_.push_back(Slot{static_cast<std::uint32_t>(i), false});
    }
    writer.replaced_.assign(count, false);
    return writer;
}

bool ArchiveWriter::takes_name(std::string_view member) {
    return !member.empty() && is_plain_ascii(member);
}

std::string_view ArchiveWriter::entry(std::size_t index) const {
    return std::string_view(entries_).substr(starts_[index], starts_[index + 1] - starts_[index]);
}

std::string_view ArchiveWriter::name_of(const Slot& slot) const {
    if (slot.added) {
        return added_[slot.index].name;
    }
    const std::string_view stored = entry(slot.index);
    return stored.substr(kEntrySize, le16(stored, 28));
}

MemberLook ArchiveWriter::look_of(const Slot& slot) const {
    if (slot.added) {
        return added_[slot.index].look;
    }
    const std::string_view stored = entry(slot.index);
    return MemberLook{static_cast<zip_uint8_t>(le16(stored, 4) >> 8), le32(stored, 38)};
}

MemberPut ArchiveWriter::put(const std::string& member, const std::filesystem::path& path,
                             const struct stat& file) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (is_member_named(name_of(slots_[i]), member)) {
            found.push_back(i);
        }
    }
    // The first file of the name takes the new member; folder entries of the name go.
    const auto slot = std::find_if(found.begin(), found.end(), [&](std::size_t i) {
        return !is_folder_member(name_of(slots_[i]));
    });
    const bool replaces = slot != found.end();
    Added added;
    added.name = member;
    added.path = path;
    added.mtime = file.st_mtime;
    std::optional<MemberLook> like;
    if (replaces) {
        const Slot& kept = slots_[*slot];
        like = look_of(kept);
        if (kept.added) {
            // A name given twice: what libzip makes of a member replaced again is its own.
            libzip_only_ = true;
        } else {
            const std::string_view stored = entry(kept.index);
            added.comment = std::string(
                stored.substr(kEntrySize + le16(stored, 28) + le16(stored, 30), le16(stored, 32)));
            const std::uint16_t method = le16(stored, 10);
            const bool renamed = name_of(kept) != member;
            // libzip 1.7.3 takes the method of a deflated member renamed and replaced for its
            // default: deflated, but stored where that is no smaller and all of it fits one
            // buffer. The other methods, a comment that is not ASCII (libzip may take it for
            // UTF-8 and flag it so) and internal attributes beside the text flag are libzip's.
            added.store_if_larger = renamed && method == kDeflated;
            // libzip reads its local header to drop its extra fields there.
            in_place_.push_back(kept.index);
            // So are flags beside those libzip sets itself (encryption, compression, data
            // descriptor, UTF-8), which it keeps.
            libzip_only_ =
                libzip_only_ || !is_plain_ascii(added.comment) ||
                (renamed && method != kDeflated && method != 0) || (le16(stored, 36) & ~1U) != 0 ||
                (le16(stored, 8) & ~(kEncryptedFlag | 0x0006U | kDataDescriptor | kUtf8Flag)) != 0;
        }
    }
    for (const std::size_t i : found) {
        if (!slots_[i].added) {
            replaced_[slots_[i].index] = true;
        }
    }
    // The others of the name go, last first so that the places before stay.
    const std::size_t place = replaces ? *slot : slots_.size();
    for (std::size_t k = found.size(); k-- > 0;) {
        if (found[k] != place) {
            slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(found[k]));
        }
    }
    const std::size_t at =
        replaces
            ? place - static_cast<std::size_t>(std::count_if(
                          found.begin(), found.end(), [&](std::size_t i) { return i < place; }))
            : slots_.size();
    if (!replaces && !slots_.empty()) {
        like = look_of(slots_.front());
    }
    added.look = new_member_look(like, replaces, file.st_mode);
    growth_ += static_cast<std::uint64_t>(file.st_size) +
               static_cast<std::uint64_t>(file.st_size) / 1000 + 64 +
               2 * (kEntrySize + member.size()) + added.comment.size();
    if (replaces && slots_[at].added) {
        added_[slots_[at].index] = std::move(added);
    } else {
        added_.push_back(std::move(added));
        const Slot fresh{static_cast<std::uint32_t>(added_.size() - 1), true};
        if (replaces) {
            slots_[at] = fresh;
        } else {
            slots_.push_back(fresh);
        }
    }
    changed_ = true;
    return found.empty() ? MemberPut::Added : MemberPut::Replaced;
}

void ArchiveWriter::set_comment(std::string comment) {
    if (comment != comment_) {
        comment_ = std::move(comment);
        changed_ = true;
    }
}

std::size_t ArchiveWriter::members() const {
    return slots_.size();
}

std::uint64_t ArchiveWriter::clone_length() const {
    std::optional<std::uint64_t> first;
    for (std::size_t i = 0; i < replaced_.size(); ++i) {
        if (replaced_[i]) {
            const std::uint64_t offset = le32(entry(i), 42);
            first = std::min(first.value_or(offset), offset);
        }
    }
    return first.value_or(directory_offset_);
}

bool ArchiveWriter::copies_plainly() {
    if (libzip_only_ || old_size_ + growth_ + comment_.size() + 65536 >= kLimit32) {
        return false;
    }
    const std::uint64_t clone = clone_length();
    const ArchiveBytes bytes = source_->old_bytes();
    const std::size_t count = replaced_.size();
    // The members in the directory's order as they lie in the archive, each after the last: the
    // front libzip copies ends at the first one changed, and the members after it are the ones
    // it writes.
    for (std::size_t i = 1; i < count; ++i) {
        if (le32(entry(i - 1), 42) >= le32(entry(i), 42)) {
            return false;
        }
    }
    // With members only added, libzip's front ends where it takes the last member to end: after
    // its data, and its data descriptor of 12 bytes, 16 with a signature. Where that is not the
    // directory, libzip's.
    if (count > 0 && std::find(replaced_.begin(), replaced_.end(), true) == replaced_.end()) {
        const std::string_view last = entry(count - 1);
        const std::optional<LocalHeader> header = read_local_header(bytes, le32(last, 42));
        if (!header) {
            return false;
        }
        std::uint64_t end = header->data() + le32(last, 20);
        if ((le16(last, 8) & kDataDescriptor) != 0) {
            end += bytes(end, 4) == "PK\x07\x08" ? kDescriptorSize : kDescriptorSize - 4;
        }
        if (end != directory_offset_) {
            return false;
        }
    }
    // A member replaced in place whose local header libzip cannot read is libzip's to refuse.
    for (const std::uint32_t index : in_place_) {
        const std::optional<LocalHeader> header = read_local_header(bytes, le32(entry(index), 42));
        if (!header ||
            bytes(header->extra(), header->extra_length).size() != header->extra_length ||
            !split_extra_fields(bytes(header->extra(), header->extra_length)).whole) {
            return false;
        }
    }
    local_lengths_.assign(count, 0);
    for (const Slot& slot : slots_) {
        if (slot.added) {
            continue;
        }
        const std::string_view stored = entry(slot.index);
        const std::uint64_t offset = le32(stored, 42);
        if (offset < clone) {
            continue;
        }
        const std::string header = bytes(offset, kLocalHeaderSize);
        if (header.size() != kLocalHeaderSize || !header.starts_with("PK\x03\x04")) {
            return false;
        }
        // Its date and flags as libzip would write them into the local header it writes.
        if (as_libzip_dates(le16(stored, 12), le16(stored, 14)) !=
                std::pair(le16(stored, 12), le16(stored, 14)) ||
            (le16(stored, 8) & kUtf8Flag) != 0) {
            return false;
        }
        // Version needed, flags, method, time and date; CRC and sizes unless a data descriptor
        // holds them: what libzip writes from the directory entry.
        const bool descriptor = (le16(stored, 8) & kDataDescriptor) != 0;
        const bool kept_descriptor = descriptor && (le16(stored, 8) & kEncryptedFlag) != 0;
        if (header.compare(4, 10, stored.substr(6, 10)) != 0 ||
            ((!descriptor || kept_descriptor) &&
             header.compare(14, 12, stored.substr(16, 12)) != 0)) {
            return false;
        }
        const std::size_t name_length = le16(header, 26);
        const std::size_t extra_length = le16(header, 28);
        const std::string name_and_extra =
            bytes(offset + kLocalHeaderSize, name_length + extra_length);
        if (name_and_extra.size() != name_length + extra_length) {
            return false;  // cut short
        }
        const ExtraFields extra =
            split_extra_fields(std::string_view(name_and_extra).substr(name_length));
        const std::uint64_t data_end =
            offset + kLocalHeaderSize + name_length + extra_length + le32(stored, 20);
        if (name_and_extra.compare(0, name_length, name_of(slot)) != 0 || !extra.whole ||
            std::any_of(extra.fields.begin(), extra.fields.end(),
                        [](const ExtraField& f) { return field_libzip_writes(f.id); }) ||
            data_end > directory_offset_) {
            return false;
        }
        // An encrypted member keeps its descriptor, which libzip writes with its signature (its
        // check byte is the time's where the flag is set): copied where it is that one.
        if (kept_descriptor &&
            bytes(data_end, kDescriptorSize) != "PK\x07\x08" + std::string(stored.substr(16, 12))) {
            return false;
        }
        local_lengths_[slot.index] =
            static_cast<std::uint32_t>(kLocalHeaderSize + name_length + extra_length);
    }
    return true;
}

void ArchiveWriter::write(ProgressBar& bar) {
    clone_ = clone_length();
    const std::uint64_t clone = clone_;
    const auto total = static_cast<double>(old_size_ + growth_ + 1);
    source_->begin_write(clone);
    std::vector<std::uint64_t> offsets(slots_.size());
    // Members that lie one after the other in the old archive are copied in one go.
    std::uint64_t pending_from = 0;
    std::uint64_t pending_length = 0;
    const auto copy_pending = [&] {
        if (pending_length > 0) {
            source_->copy_old(pending_from, pending_length);
            bar.update(static_cast<double>(source_->write_position()) / total);
        }
        pending_length = 0;
    };
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const Slot& slot = slots_[i];
        if (slot.added) {
            copy_pending();
            offsets[i] = source_->write_position();
            // Shown as its data is read, which for a big file is most of the time.
            write_added(added_[slot.index], [&](std::uint64_t read) {
                bar.update(static_cast<double>(offsets[i] + read) / total);
            });
            continue;
        }
        const std::uint64_t offset = le32(entry(slot.index), 42);
        if (offset < clone) {
            offsets[i] = offset;  // in the front, as it was
            continue;
        }
        offsets[i] = checked32(source_->write_position() + pending_length);
        copy_member(slot.index, pending_from, pending_length);
    }
    copy_pending();
    write_directory(offsets);
    bar.update(1.0);
    source_->set_members(static_cast<zip_int64_t>(slots_.size()));
    source_->commit();
}

void ArchiveWriter::copy_member(std::size_t index, std::uint64_t& pending_from,
                                std::uint64_t& pending_length) {
    const std::string_view stored = entry(index);
    const std::uint64_t offset = le32(stored, 42);
    const std::uint64_t header_length = local_lengths_[index];
    const std::uint16_t flags = le16(stored, 8);
    const bool kept_descriptor = (flags & kDataDescriptor) != 0 && (flags & kEncryptedFlag) != 0;
    const std::uint64_t data_length = le32(stored, 20) + (kept_descriptor ? kDescriptorSize : 0);
    if ((flags & kDataDescriptor) == 0 || kept_descriptor) {
        if (pending_length > 0 && pending_from + pending_length == offset) {
            pending_length += header_length + data_length;
            return;
        }
        if (pending_length > 0) {
            source_->copy_old(pending_from, pending_length);
        }
        pending_from = offset;
        pending_length = header_length + data_length;
        return;
    }
    // Its CRC and sizes go into the local header, and the descriptor after the data goes.
    if (pending_length > 0) {
        source_->copy_old(pending_from, pending_length);
    }
    std::string header = source_->old_bytes()(offset, static_cast<std::size_t>(header_length));
    if (header.size() != header_length) {
        throw ToolError("reading the archive: it is shorter than it says");
    }
    set16(header, 6, le16(header, 6) & ~kDataDescriptor);
    header.replace(14, 12, stored.substr(16, 12));
    source_->write(header.data(), header.size());
    pending_from = offset + header_length;
    pending_length = data_length;
}

void ArchiveWriter::write_added(Added& added,
                                const std::function<void(std::uint64_t read)>& progress) {
    const int fd = ::open(added.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw system_error(added.name, errno);
    }
    const UniqueFd file(fd);
    std::tie(added.dos_time, added.dos_date) = dos_time_of(added.mtime);
    const std::uint64_t header_at = source_->write_position();
    std::string header = "PK\x03\x04";
    put16(header, kNeededVersion);
    put16(header, kBestCompression);
    put16(header, kDeflated);  // as the method turns out, once known
    put16(header, added.dos_time);
    put16(header, added.dos_date);
    put32(header, 0);  // CRC and sizes, once known
    put32(header, 0);
    put32(header, 0);
    put16(header, added.name.size());
    put16(header, 0);
    header += added.name;
    source_->write(header.data(), header.size());

    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        throw ToolError(added.name + ": out of memory");
    }
    const std::unique_ptr<z_stream, int (*)(z_stream*)> end(&stream, deflateEnd);
    // Buffers of what the file takes, up to kChunk, not zero-filled: a small file's member costs
    // no more pages than it needs.
    struct stat info {};
    const std::size_t in_size =
        fstat(fd, &info) == 0 && info.st_size >= 0
            ? std::clamp<std::size_t>(static_cast<std::size_t>(info.st_size) + 1, 64, kChunk)
            : kChunk;
    const std::size_t out_size =
        std::min<std::size_t>(deflateBound(&stream, static_cast<uLong>(in_size)), kChunk);
    const auto in = std::make_unique_for_overwrite<unsigned char[]>(in_size);
    const auto out = std::make_unique_for_overwrite<unsigned char[]>(out_size);
    uLong crc = crc32(0, nullptr, 0);
    bool before_ctrl_z = true;
    added.text = true;
    added.size = 0;
    added.compressed_size = 0;
    // Where the member may yet be stored, its first bytes in and out are held back.
    std::string held_in;
    std::string held_out;
    bool holding = added.store_if_larger;
    const auto pass_on = [&](const unsigned char* data, std::size_t length) {
        if (holding) {
            held_out.append(reinterpret_cast<const char*>(data), length);
            if (held_out.size() < kStoreLimit) {
                return;
            }
            holding = false;
            source_->write(held_out.data(), held_out.size());
            added.compressed_size += held_out.size();
            return;
        }
        source_->write(data, length);
        added.compressed_size += length;
    };
    int flush = Z_NO_FLUSH;
    while (flush != Z_FINISH) {
        const ssize_t n = read_some(fd, in.get(), in_size);
        if (n < 0) {
            throw system_error(added.name, errno);
        }
        for (ssize_t i = 0; i < n && before_ctrl_z; ++i) {
            before_ctrl_z = in[static_cast<std::size_t>(i)] != static_cast<unsigned char>(kCtrlZ);
            added.text = added.text && is_text_byte(in[static_cast<std::size_t>(i)]);
        }
        crc = crc32(crc, in.get(), static_cast<uInt>(n));
        added.size += static_cast<std::uint64_t>(n);
        progress(added.size);
        if (holding && held_in.size() < kStoreLimit) {
            held_in.append(reinterpret_cast<const char*>(in.get()), static_cast<std::size_t>(n));
        }
        flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = in.get();
        stream.avail_in = static_cast<uInt>(n);
        do {
            stream.next_out = out.get();
            stream.avail_out = static_cast<uInt>(out_size);
            if (deflate(&stream, flush) == Z_STREAM_ERROR) {
                throw ToolError(added.name + ": cannot be compressed");
            }
            pass_on(out.get(), out_size - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    added.method = kDeflated;
    if (holding) {
        if (held_out.size() >= added.size) {
            added.method = kStored;
            held_out = std::move(held_in);
        }
        source_->write(held_out.data(), held_out.size());
        added.compressed_size = held_out.size();
    }
    added.crc = static_cast<std::uint32_t>(crc);
    checked32(added.size);
    checked32(added.compressed_size);
    const std::uint64_t data_end = source_->write_position();
    std::string fields;
    put_written_fields(fields, added);
    source_->seek_write(header_at + 6);
    source_->write(fields.data(), fields.size());
    source_->seek_write(data_end);
}

void ArchiveWriter::write_directory(const std::vector<std::uint64_t>& offsets) {
    const std::uint64_t start = checked32(source_->write_position());
    std::string out;
    const auto pass_on = [&](bool all) {
        if (all || out.size() >= kChunk) {
            source_->write(out.data(), out.size());
            out.clear();
        }
    };
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const Slot& slot = slots_[i];
        if (!slot.added) {
            const std::size_t at = out.size();
            const std::string_view stored = entry(slot.index);
            out.append(stored);
            set32(out, at + 42, offsets[i]);
            // libzip flags a name as UTF-8 only where it is not ASCII (it takes no other); a
            // member written after the front loses its data descriptor, unless encrypted.
            std::uint16_t flags = le16(stored, 8) & ~kUtf8Flag;
            if (offsets[i] >= clone_ && (flags & kEncryptedFlag) == 0) {
                flags &= ~kDataDescriptor;
            }
            set16(out, at + 8, flags);
            const auto [time, date] = as_libzip_dates(le16(stored, 12), le16(stored, 14));
            set16(out, at + 12, time);
            set16(out, at + 14, date);
            pass_on(false);
            continue;
        }
        const Added& added = added_[slot.index];
        out += "PK\x01\x02";
        put16(out, static_cast<std::uint16_t>(added.look.host_system) << 8 | kMadeByVersion);
        put16(out, kNeededVersion);
        put_written_fields(out, added);
        put16(out, added.name.size());
        put16(out, 0);
        put16(out, added.comment.size());
        put16(out, 0);                   // the disk it starts on
        put16(out, added.text ? 1 : 0);  // internal attributes: text
        put32(out, added.look.attributes);
        put32(out, offsets[i]);
        out += added.name;
        out += added.comment;
        pass_on(false);
    }
    pass_on(true);
    const std::uint64_t end = checked32(source_->write_position());
    const std::uint64_t size = end - start;
    const std::uint64_t count = slots_.size();
    if (count > kZip64Entries) {
        out += "PK\x06\x06";
        put64(out, 44);  // the record's length after this field
        put16(out, kZip64Version);
        put16(out, kZip64Version);
        put32(out, 0);
        put32(out, 0);
        put64(out, count);
        put64(out, count);
        put64(out, size);
        put64(out, start);
        out += "PK\x06\x07";
        put32(out, 0);
        put64(out, end);
        put32(out, 1);
    }
    out += "PK\x05\x06";
    put16(out, 0);
    put16(out, 0);
    put16(out, std::min(count, kZip64Entries));
    put16(out, std::min(count, kZip64Entries));
    put32(out, size);
    put32(out, start);
    put16(out, comment_.size());
    out += comment_;
    pass_on(true);
}

}  // namespace velmor
