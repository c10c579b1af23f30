// SPDX-License-Identifier: MIT
#include "zip/archive_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "zip/block_cache.h"
#include "zip/old_method_member.h"
#include "zip/old_methods.h"

namespace velmor {

namespace {

constexpr std::size_t kReadBlock = std::size_t{64} * 1024;
// The directory is read again in blocks of this size, each serving some thousand entries.
constexpr std::size_t kDirectoryBlock = std::size_t{64} * 1024;
// The fixed part of a directory entry, before its name.
constexpr std::size_t kEntryFixed = 46;
// What a changed archive gives for a member whose entry is gone.
constexpr const char* kChanged = "the archive changed while it was read";

// The archive kept to the end of the process (ArchiveReader::keep_to_exit).
zip_t* kept_archive = nullptr;

}  // namespace

std::string read_libzip_member(zip_t* zip, zip_uint64_t index, std::uint64_t size,
                               const ChunkSink& sink) {
    const ZipFileHandle file(zip_fopen_index(zip, index, 0));
    if (!file) {
        return zip_strerror(zip);
    }
    // One block for every member: pkunzip reads thousands of small ones.
    thread_local std::vector<char> block(kReadBlock);
    std::uint64_t done = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), block.data(), block.size());
        if (n < 0) {
            // A wrong CRC shows here, once all the data has been read.
            return zip_file_strerror(file.get());
        }
        if (n == 0) {
            break;
        }
        const auto got = static_cast<std::uint64_t>(n);
        if (got > size - done) {
            return "the data is longer than the archive says";
        }
        sink(block.data(), static_cast<std::size_t>(got));
        done += got;
    }
    return done == size ? std::string() : "the data is shorter than the archive says";
}

ArchiveReader::ArchiveReader(int fd, std::string display, Reading reading)
    : fd_(fd), display_(std::move(display)) {
    struct stat info {};
    if (reading == Reading::LibzipOnly || fstat(fd_, &info) != 0) {
        return;
    }
    bytes_ = file_bytes(fd_);
    bool fits = true;
    std::uint64_t first = 0;  // the directory's start, where its first entry is
    plain_ =
        walk_central_directory(bytes_, static_cast<std::uint64_t>(info.st_size),
                               [&](const DirectoryStep& step, DirectoryEntry&&) {
                                   if (entry_at_.empty()) {
                                       entry_at_.reserve(static_cast<std::size_t>(step.count));
                                       first = step.at;
                                   }
                                   fits = fits && step.at - first <= UINT32_MAX;
                                   entry_at_.push_back(static_cast<std::uint32_t>(step.at - first));
                               });
    if (!plain_ || !fits) {
        // A directory past 4 GiB: libzip's.
        plain_.reset();
        entry_at_ = {};
        return;
    }
}

std::string_view ArchiveReader::entry_bytes(std::size_t index) const {
    const std::uint64_t start = plain_->offset + entry_at_[index];
    const std::uint64_t end =
        plain_->offset + (index + 1 < entry_at_.size() ? entry_at_[index + 1] : plain_->size);
    if (start < block_at_ || end > block_at_ + block_.size()) {
        const std::uint64_t length =
            std::min(plain_->offset + plain_->size - start,
                     std::max<std::uint64_t>(kDirectoryBlock, end - start));
        block_ = bytes_(start, static_cast<std::size_t>(length));
        block_at_ = start;
    }
    return std::string_view(block_).substr(static_cast<std::size_t>(start - block_at_),
                                           static_cast<std::size_t>(end - start));
}

const DirectoryEntry* ArchiveReader::entry(std::size_t index) const {
    if (entry_index_ != index) {
        entry_ = parse_directory_entry(entry_bytes(index));
        entry_index_ = index;
    }
    return entry_ ? &*entry_ : nullptr;
}

ArchiveReader::~ArchiveReader() {
    if (kept_ && zip_) {
        kept_archive = zip_.release();
    }
}

bool ArchiveReader::settle(
    const std::function<bool(std::size_t index, std::string_view name)>& wanted) {
    if (plain_ && !entry_at_.empty()) {
        bool all_plain = true;
        for (std::size_t i = 0; i < entry_at_.size() && all_plain; ++i) {
            // The kind of data from the entry's fixed part, without taking all of it.
            const std::string_view bytes = entry_bytes(i);
            DirectoryEntry kind;
            if (bytes.size() >= kEntryFixed) {
                kind.flags = le16(bytes, 8);
                kind.method = le16(bytes, 10);
            }
            all_plain =
                bytes.size() >= kEntryFixed &&
                (holds_plain_data(kind) || holds_old_method_data(kind) || !wanted(i, raw_name(i)));
        }
        if (all_plain) {
            return true;
        }
    }
    plain_.reset();
    return open_libzip();
}

bool ArchiveReader::open_libzip() {
    if (zip_ || zip_tried_) {
        return zip_ != nullptr;
    }
    // Tried once: a throw (libzip not loaded) leaves it to be tried again, and thrown again.
    zip_error_t error;
    zip_error_init(&error);
    struct stat info {};
    if (fstat(fd_, &info) != 0) {
        zip_error_set(&error, ZIP_ER_OPEN, errno);
    } else {
        zip_ = open_zip(buffered_read_source(fd_, info, &error), ZIP_RDONLY, &error);
    }
    zip_tried_ = true;
    if (!zip_) {
        open_code_ = zip_error_code_zip(&error);
        open_words_ = open_failure_words(display_, &error);
        zip_error_fini(&error);
        return false;
    }
    zip_error_fini(&error);
    if (!plain_) {
        const zip_int64_t count = zip_get_num_entries(zip_.get(), 0);
        if (!bytes_) {
            bytes_ = file_bytes(fd_);
        }
        names_.emplace(zip_.get(), count > 0 ? stored_member_names(
                                                   bytes_, static_cast<std::uint64_t>(info.st_size),
                                                   static_cast<std::uint64_t>(count))
                                             : std::vector<StoredName>());
    }
    return true;
}

std::int64_t ArchiveReader::count() const {
    if (plain_) {
        return static_cast<std::int64_t>(entry_at_.size());
    }
    return zip_ ? zip_get_num_entries(zip_.get(), 0) : 0;
}

std::string_view ArchiveReader::raw_name(std::size_t index) const {
    if (plain_ && entry_index_ == index) {
        return entry_ ? std::string_view(entry_->name) : std::string_view();
    }
    if (plain_) {
        // Only the name, from the entry's bytes: a look at every name reads no more.
        const std::string_view bytes = entry_bytes(index);
        if (bytes.size() < kEntryFixed || !bytes.starts_with("PK\x01\x02") ||
            bytes.size() - kEntryFixed < le16(bytes, 28)) {
            return {};
        }
        return bytes.substr(kEntryFixed, le16(bytes, 28));
    }
    const char* name = zip_get_name(zip_.get(), index, ZIP_FL_ENC_RAW);
    return name == nullptr ? std::string_view() : std::string_view(name);
}

std::string ArchiveReader::name(std::size_t index) const {
    // The plain directory holds no name with a NUL.
    return plain_ ? std::string(raw_name(index)) : names_->read_name(index);
}

bool ArchiveReader::holds_nul(std::size_t index) const {
    return !plain_ && names_->holds_nul(index);
}

std::pair<std::uint8_t, std::uint32_t> ArchiveReader::origin(std::size_t index) const {
    if (plain_) {
        const DirectoryEntry* found = entry(index);
        if (found == nullptr) {
            return {0, 0};
        }
        return {static_cast<std::uint8_t>(found->made_by >> 8), found->external_attributes};
    }
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip_.get(), index, 0, &system, &attributes) < 0) {
        return {0, 0};  // not known: no link
    }
    return {system, attributes};
}

std::variant<MemberStat, std::string> ArchiveReader::stat(std::size_t index) const {
    if (plain_) {
        const DirectoryEntry* found = entry(index);
        if (found == nullptr) {
            return std::string(kChanged);
        }
        return MemberStat{found->size, found->compressed_size, found->crc, found->method};
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_.get(), index, 0, &st) < 0 || (st.valid & ZIP_STAT_SIZE) == 0) {
        return std::string(zip_strerror(zip_.get()));
    }
    return MemberStat{st.size, st.comp_size, st.crc, st.comp_method};
}

std::optional<std::time_t> ArchiveReader::mtime(std::size_t index) const {
    if (plain_) {
        const DirectoryEntry* found = entry(index);
        if (found == nullptr) {
            return std::nullopt;
        }
        return dos_time_to_time(found->dos_time, found->dos_date);
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_.get(), index, 0, &st) < 0 || (st.valid & ZIP_STAT_MTIME) == 0) {
        return std::nullopt;
    }
    return st.mtime;
}

std::optional<DirectoryEntry> ArchiveReader::old_method_entry(std::size_t index) {
    if (plain_) {
        const DirectoryEntry* found = entry(index);
        return found != nullptr && holds_old_method_data(*found) ? std::optional(*found)
                                                                 : std::nullopt;
    }
    if (!open_libzip()) {
        return std::nullopt;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    const std::optional<std::uint64_t> local_header = names_->local_header(index);
    if (zip_stat_index(zip_.get(), index, 0, &st) < 0 || (st.valid & ZIP_STAT_COMP_METHOD) == 0 ||
        !is_old_method(st.comp_method) || !local_header) {
        return std::nullopt;
    }
    // libzip keeps no general-purpose flags: the local header's are the member's.
    const std::string header = bytes_(*local_header, kLocalHeaderSize);
    if (header.size() != kLocalHeaderSize) {
        return std::nullopt;
    }
    DirectoryEntry entry;
    entry.method = st.comp_method;
    entry.flags = le16(header, 6);
    entry.size = st.size;
    entry.compressed_size = st.comp_size;
    entry.crc = st.crc;
    entry.local_header = *local_header;
    return holds_old_method_data(entry) ? std::optional(entry) : std::nullopt;
}

std::uint64_t ArchiveReader::members_end() const {
    if (plain_) {
        return plain_->offset;
    }
    struct stat info {};
    return fstat(fd_, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

std::string ArchiveReader::read(std::size_t index, const ChunkSink& sink,
                                const std::function<void()>& restart) {
    // libzip has none of the early methods: they are decoded here, whichever gives the directory.
    if (const std::optional<DirectoryEntry> old = old_method_entry(index)) {
        return read_old_method_member(bytes_, *old, members_end(), [&](std::string_view data) {
            sink(data.data(), data.size());
            return true;
        });
    }
    if (plain_ && entry(index) == nullptr) {
        return kChanged;
    }
    if (plain_ && read_member_data(bytes_, *plain_, *entry(index), [&](std::string_view data) {
            sink(data.data(), data.size());
            return true;
        })) {
        return {};
    }
    // Damaged, or of a kind decoded only by libzip: what was handed on does not count, and
    // libzip takes the member and says what is wrong with it.
    if (plain_) {
        restart();
    }
    if (!open_libzip()) {
        return open_words_;
    }
    const std::variant<MemberStat, std::string> found = stat(index);
    if (const auto* failure = std::get_if<std::string>(&found)) {
        return *failure;
    }
    return read_libzip_member(zip_.get(), index, std::get<MemberStat>(found).size, sink);
}

bool ArchiveReader::holds(std::size_t index, std::uint64_t size,
                          const std::function<ByteReader()>& expected) {
    if (const std::optional<DirectoryEntry> old = old_method_entry(index)) {
        const ByteReader want = expected();
        return old->size == size &&
               read_old_method_member(bytes_, *old, members_end(), [&](std::string_view data) {
                   return next_bytes_equal(data, want);
               }).empty();
    }
    if (plain_) {
        const DirectoryEntry* found = entry(index);
        if (found == nullptr || found->size != size) {
            return false;
        }
        if (member_certainly_holds(bytes_, *plain_, *found, expected())) {
            return true;
        }
    }
    // Damaged, another method, or not the same bytes: libzip's word, as for an archive that is
    // not plain.
    if (!open_libzip()) {
        return false;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_.get(), index, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0 ||
        st.size != size) {
        return false;
    }
    const ByteReader want = expected();
    bool same = true;
    const std::string failure =
        read_libzip_member(zip_.get(), index, size, [&](const char* data, std::size_t length) {
            same = same && next_bytes_equal({data, length}, want);
        });
    return same && failure.empty();
}

}  // namespace velmor
