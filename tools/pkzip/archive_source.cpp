// SPDX-License-Identifier: MIT
#include "tools/pkzip/archive_source.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "dos/read_only.h"
#include "posix/posix_io.h"
#include "tools/common/tool_error.h"
#include "tools/common/zip_archive.h"

namespace velmor {

namespace {

// What the new archive may take beyond the old one's bytes that are not cloned: the members
// added or replaced, their headers and the comment, for most updates.
constexpr std::size_t kGrowthRoom = std::size_t{64} * 1024;

}  // namespace

ArchiveSource::ArchiveSource(std::filesystem::path path, std::string display)
    : path_(std::move(path)), display_(std::move(display)) {
    // Locked, so that two updates at once cannot lose one another's changes; opened again when
    // another update renamed a new archive into place while we took the lock.
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Not blocked by a FIFO of the name, which is then refused as no file.
        in_fd_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (in_fd_ < 0) {
            if (errno != ENOENT) {
                throw system_error(display_, errno);
            }
            return;  // a new archive
        }
        std::string refusal;
        if (fstat(in_fd_, &info_) != 0) {
            refusal = display_ + ": " + std::strerror(errno);
        } else if (!S_ISREG(info_.st_mode)) {
            refusal = display_ + ": not a file";
        } else if (info_.st_size == 0) {
            // libzip would take it for an empty archive, and a failed upload for a good one.
            refusal = display_ + ": not a ZIP archive (an empty file), not changed";
        } else if (is_dos_read_only(info_)) {
            refusal = display_ + ": read-only, not changed";
        } else if (access(path_.c_str(), W_OK) != 0) {
            // As zip does: the folder's rights would let us replace a file that is not ours to
            // write, and make it ours.
            refusal = errno == EACCES ? display_ + ": you may not write it, not changed"
                                      : display_ + ": " + std::strerror(errno) + ", not changed";
        } else if (flock(in_fd_, LOCK_EX | LOCK_NB) != 0) {
            refusal = errno == EWOULDBLOCK
                          ? display_ + ": being updated by another program, not changed"
                          : display_ + ": " + std::strerror(errno);
        }
        if (!refusal.empty()) {
            close(in_fd_);
            in_fd_ = -1;
            throw ToolError(refusal);
        }
        struct stat now {};
        if (stat(path_.c_str(), &now) == 0 && now.st_ino == info_.st_ino &&
            now.st_dev == info_.st_dev) {
            posix_fadvise(in_fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
            reader_.emplace(kBlockSize, static_cast<std::uint64_t>(info_.st_size));
            return;
        }
        close(in_fd_);  // replaced (or removed) meanwhile: once more
        in_fd_ = -1;
    }
    throw ToolError(display_ + ": keeps being replaced by another program, not changed");
}

ArchiveSource::~ArchiveSource() {
    if (in_fd_ >= 0) {
        close(in_fd_);
    }
    if (through_libzip_) {
        zip_error_fini(&error_);
    }
}

std::vector<StoredName> ArchiveSource::stored_names(zip_int64_t count) const {
    if (!exists() || count <= 0) {
        return {};
    }
    return stored_member_names(old_bytes(), static_cast<std::uint64_t>(info_.st_size),
                               static_cast<std::uint64_t>(count));
}

ArchiveBytes ArchiveSource::old_bytes() const {
    // Through the buffer libzip reads by: the headers asked for are mostly in it already.
    if (!reader_) {
        return [](std::uint64_t, std::size_t) { return std::string(); };
    }
    return cached_bytes(*reader_, in_fd_);
}

ZipSourceHandle ArchiveSource::make_source(zip_error_t* error) {
    if (!through_libzip_) {
        zip_error_init(&error_);
        through_libzip_ = true;
    }
    return ZipSourceHandle(zip_source_function_create(&ArchiveSource::dispatch, this, error));
}

zip_int64_t ArchiveSource::dispatch(void* self, void* data, zip_uint64_t len,
                                    zip_source_cmd_t cmd) {
    return static_cast<ArchiveSource*>(self)->handle(data, len, cmd);
}

zip_int64_t ArchiveSource::fail(int zip_code, int sys_code, std::string words) {
    zip_error_set(&error_, zip_code, sys_code);
    failure_ = std::move(words);
    return -1;
}

zip_int64_t ArchiveSource::handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    try {
        switch (cmd) {
            case ZIP_SOURCE_SUPPORTS:
                return ZIP_SOURCE_SUPPORTS_WRITABLE |
                       ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_BEGIN_WRITE_CLONING);
            case ZIP_SOURCE_STAT:
                return stat_archive(data, len);
            case ZIP_SOURCE_OPEN:
                if (!exists()) {
                    return fail(ZIP_ER_OPEN, ENOENT, "");
                }
                read_pos_ = 0;
                return 0;
            case ZIP_SOURCE_READ:
                return read(data, len);
            case ZIP_SOURCE_CLOSE:
                return 0;
            case ZIP_SOURCE_SEEK: {
                const zip_int64_t pos = zip_source_seek_compute_offset(
                    read_pos_, static_cast<zip_uint64_t>(info_.st_size), data, len, &error_);
                if (pos < 0) {
                    return -1;
                }
                read_pos_ = static_cast<std::uint64_t>(pos);
                return 0;
            }
            case ZIP_SOURCE_TELL:
                return static_cast<zip_int64_t>(read_pos_);
            case ZIP_SOURCE_BEGIN_WRITE:
                begin_write(0);
                return 0;
            case ZIP_SOURCE_BEGIN_WRITE_CLONING:
                begin_write(len);
                return 0;
            case ZIP_SOURCE_WRITE:
                write(data, static_cast<std::size_t>(len));
                return static_cast<zip_int64_t>(len);
            case ZIP_SOURCE_TELL_WRITE:
                return static_cast<zip_int64_t>(write_pos_);
            case ZIP_SOURCE_SEEK_WRITE: {
                const zip_int64_t pos =
                    zip_source_seek_compute_offset(write_pos_, write_end_, data, len, &error_);
                if (pos < 0) {
                    return -1;
                }
                // libzip goes back to finish a local header it has just written.
                seek_write(static_cast<std::uint64_t>(pos));
                return 0;
            }
            case ZIP_SOURCE_COMMIT_WRITE:
                commit();
                return 0;
            case ZIP_SOURCE_ROLLBACK_WRITE:
                writer_.reset();
                out_.reset();
                return 0;
            case ZIP_SOURCE_REMOVE:
                // Only asked for when an archive would be left without members; pkzip never
                // deletes an archive.
                return fail(ZIP_ER_REMOVE, 0, display_ + ": would be left empty");
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&error_, data, len);
            case ZIP_SOURCE_FREE:
                return 0;
            default:
                zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    } catch (const ToolError& e) {
        return fail(ZIP_ER_WRITE, errno, e.what());
    } catch (const std::bad_alloc&) {
        return fail(ZIP_ER_MEMORY, 0, "out of memory");
    }
}

zip_int64_t ArchiveSource::stat_archive(void* data, zip_uint64_t len) {
    auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &error_);
    if (st == nullptr) {
        return -1;
    }
    if (!exists()) {
        // What libzip takes for "no such file": it then makes a new archive (ZIP_CREATE).
        zip_error_set(&error_, ZIP_ER_READ, ENOENT);
        return -1;
    }
    zip_stat_init(st);
    st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
    st->size = static_cast<zip_uint64_t>(info_.st_size);
    st->mtime = info_.st_mtime;
    return sizeof(*st);
}

zip_int64_t ArchiveSource::read(void* data, zip_uint64_t len) {
    if (!reader_) {
        return 0;  // no archive to read
    }
    const ssize_t n = reader_->read(in_fd_, read_pos_, data, static_cast<std::size_t>(len));
    if (n < 0) {
        return fail(ZIP_ER_READ, errno, "reading " + display_ + ": " + std::strerror(errno));
    }
    read_pos_ += static_cast<std::uint64_t>(n);
    return n;
}

void ArchiveSource::begin_write(std::uint64_t clone_length) {
    writer_.reset();
    out_.emplace(path_, display_, "pkzip");
    write_pos_ = 0;
    write_end_ = 0;
    if (clone_length > 0) {
        copy_range(0, 0, clone_length);
        write_pos_ = clone_length;
        write_end_ = clone_length;
    }
    // Blocks of what the rest of the old archive and a little more take, up to kBlockSize.
    const std::uint64_t expected =
        (exists() ? static_cast<std::uint64_t>(info_.st_size) -
                        std::min<std::uint64_t>(clone_length, info_.st_size)
                  : 0) +
        kGrowthRoom;
    writer_.emplace(*out_, kBlockSize, kWriteBlocks, write_pos_,
                    static_cast<std::size_t>(std::min<std::uint64_t>(expected, kBlockSize)));
    block_pos_ = write_pos_;
    block_len_ = 0;
}

void ArchiveSource::copy_range(std::uint64_t from, std::uint64_t to, std::uint64_t length) {
    // The kernel copies the bytes (or shares their blocks, where the file system can) without
    // them passing through this process; a step at a time, each one sent on to the disk while the
    // next is copied.
    bool kernel_copy = true;
    std::unique_ptr<unsigned char[]> block;
    const auto block_size = static_cast<std::size_t>(std::min<std::uint64_t>(length, kBlockSize));
    std::uint64_t done = 0;
    std::uint64_t disk_from = to;
    while (done < length) {
        const std::uint64_t step = std::min(length - done, BlockWriter::kWritebackStep);
        std::uint64_t copied = 0;
        while (kernel_copy && copied < step) {
            auto in_at = static_cast<loff_t>(from + done + copied);
            auto out_at = static_cast<loff_t>(to + done + copied);
            const ssize_t n = copy_file_range(in_fd_, &in_at, out_->fd(), &out_at,
                                              static_cast<std::size_t>(step - copied), 0);
            if (n > 0) {
                copied += static_cast<std::uint64_t>(n);
            } else if (n == 0) {
                throw ToolError("reading " + display_ + ": the archive is shorter than it says");
            } else if (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                       errno == EOPNOTSUPP) {
                kernel_copy = false;  // not here: through a buffer instead
            } else if (errno != EINTR) {
                throw system_error("writing " + display_, errno);
            }
        }
        while (copied < step) {
            if (!block) {
                block = std::make_unique_for_overwrite<unsigned char[]>(block_size);
            }
            read_pos_ = from + done + copied;
            const zip_int64_t got =
                read(block.get(), std::min<std::uint64_t>(block_size, step - copied));
            if (got <= 0) {
                throw ToolError(failure_.empty() ? "reading " + display_ +
                                                       ": the archive is shorter than it says"
                                                 : failure_);
            }
            out_->write_at(to + done + copied, block.get(), static_cast<std::size_t>(got));
            copied += static_cast<std::uint64_t>(got);
        }
        done += step;
        disk_from = start_disk_writing(out_->fd(), disk_from, to + done);
    }
}

void ArchiveSource::copy_old(std::uint64_t from, std::uint64_t length) {
    if (length >= kBlockSize) {
        // Big enough to be worth the kernel's copy: beside the blocks, which lie elsewhere.
        flush();
        copy_range(from, write_pos_, length);
        write_pos_ += length;
        write_end_ = std::max(write_end_, write_pos_);
        return;
    }
    while (length > 0) {
        if (block_len_ == 0) {
            if (!block_.bytes) {
                block_ = writer_->take_block();
            }
            block_pos_ = write_pos_;
        }
        const auto at = static_cast<std::size_t>(write_pos_ - block_pos_);
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(length, block_.size - at));
        const ssize_t got = reader_ ? reader_->read(in_fd_, from, block_.bytes.get() + at, n) : 0;
        if (got < 0) {
            throw system_error("reading " + display_, errno);
        }
        if (got == 0) {
            throw ToolError("reading " + display_ + ": the archive is shorter than it says");
        }
        const auto taken = static_cast<std::size_t>(got);
        block_len_ = std::max(block_len_, at + taken);
        write_pos_ += taken;
        from += taken;
        length -= taken;
        if (at + taken == block_.size) {
            flush();
        }
    }
    write_end_ = std::max(write_end_, write_pos_);
}

void ArchiveSource::seek_write(std::uint64_t offset) {
    // Going back to finish a header just written: while that is still in the block, it is
    // mended there; else it is written after the blocks before it, which are written in order.
    if (offset < block_pos_ || offset > block_pos_ + block_len_) {
        flush();
    }
    write_pos_ = offset;
}

void ArchiveSource::write(const void* data, std::size_t len) {
    const auto* from = static_cast<const unsigned char*>(data);
    while (len > 0) {
        if (block_len_ == 0) {
            if (!block_.bytes) {
                block_ = writer_->take_block();
            }
            block_pos_ = write_pos_;
        }
        const auto at = static_cast<std::size_t>(write_pos_ - block_pos_);
        const std::size_t n = std::min(len, block_.size - at);
        std::memcpy(block_.bytes.get() + at, from, n);
        block_len_ = std::max(block_len_, at + n);
        write_pos_ += n;
        from += n;
        len -= n;
        if (at + n == block_.size) {
            flush();
        }
    }
    write_end_ = std::max(write_end_, write_pos_);
}

void ArchiveSource::flush() {
    if (block_len_ > 0) {
        writer_->write(std::move(block_), block_len_, block_pos_);
        block_ = {};
    }
    block_len_ = 0;
}

void ArchiveSource::patch_comment() {
    // The end record is the last thing libzip writes: 22 bytes, the last two of them the comment
    // length, followed by the comment (the placeholder of the same length).
    const std::size_t length = comment_->size();
    if (write_end_ < kEndRecordSize + length) {
        throw ToolError(display_ + ": the end record is missing");
    }
    const std::uint64_t record = write_end_ - kEndRecordSize - length;
    std::array<char, kEndRecordSize> bytes{};
    const std::string_view read(bytes.data(), bytes.size());
    if (pread(out_->fd(), bytes.data(), bytes.size(), static_cast<off_t>(record)) !=
            static_cast<ssize_t>(bytes.size()) ||
        le32(read, 0) != 0x06054b50U || le16(read, 20) != length) {
        throw ToolError(display_ + ": the end record is not where it belongs");
    }
    out_->write_at(record + kEndRecordSize, comment_->data(), length);
}

void ArchiveSource::verify_written() {
    if (members_ < 0) {
        return;
    }
    if (const std::optional<std::string> fault =
            written_archive_fault(out_->fd(), members_, display_)) {
        throw ToolError(*fault);
    }
}

void ArchiveSource::commit() {
    flush();
    writer_->drain();
    writer_.reset();
    if (comment_ && !comment_->empty()) {
        patch_comment();
    }
    verify_written();
    AtomicReplacement::Finish finish;
    finish.keep_times = keep_times_;
    // A new archive that another program made meanwhile is not overwritten.
    finish.replace = exists();
    try {
        out_->commit(finish);
    } catch (const ToolError&) {
        committed_ = out_->renamed();
        throw;
    }
    out_.reset();
    committed_ = true;
}

}  // namespace velmor
