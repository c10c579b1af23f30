// SPDX-License-Identifier: MIT
#pragma once

#include <sys/stat.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/atomic_replacement.h"
#include "tools/pkzip/block_writer.h"
#include "zip/block_cache.h"
#include "zip/central_directory.h"
#include "zip/zip_handles.h"

namespace velmor {

// The libzip source through which pkzip reads an archive and writes its replacement.
//
// libzip's own file source moves 4 KB per system call; this one reads and writes in blocks of up
// to kBlockSize (a big archive's written by a thread of their own, see BlockWriter), hands the
// unchanged front of the archive to the kernel (copy_file_range) when libzip asks for a clone, and
// writes the new archive through an AtomicReplacement, so the old archive stays whole until the
// finished new one is on disk and renamed over it.
//
// It also carries what libzip 1.7.3 cannot do itself: an archive comment of any bytes (libzip
// refuses comments that are not ASCII or UTF-8, yet CP437 art, ANSI colour codes and Ctrl-Z are
// what BBS comments are made of). The caller gives libzip a placeholder of the same length, and
// the real bytes are written over it in the end record before the file is committed.
class ArchiveSource {
  public:
    static constexpr std::size_t kBlockSize = std::size_t{1} << 20;
    static constexpr std::size_t kWriteBlocks = 4;

    // Opens the archive at `path` for reading when it exists (a missing one is created on
    // commit). `display` names it in messages. Throws ToolError.
    ArchiveSource(std::filesystem::path path, std::string display);
    ~ArchiveSource();
    ArchiveSource(const ArchiveSource&) = delete;
    ArchiveSource& operator=(const ArchiveSource&) = delete;

    bool exists() const { return in_fd_ >= 0; }
    // The archive as found (only when exists()).
    const struct stat& info() const { return info_; }
    // The names of the `count` members libzip found, as stored (see stored_member_names).
    std::vector<StoredName> stored_names(zip_int64_t count) const;
    // The archive as found, to read its headers (only when exists()).
    ArchiveBytes old_bytes() const;

    // Bytes to write as the end record's comment in place of the placeholder of the same length
    // that the caller gave libzip.
    void set_comment_bytes(std::string bytes) { comment_ = std::move(bytes); }
    // The new archive keeps the old one's modification time (pkzip -k).
    void set_keep_times(bool keep) { keep_times_ = keep; }
    // How many members the new archive holds: it is read back before it replaces the old one.
    void set_members(zip_int64_t members) { members_ = members; }

    // A new libzip source over this object, for open_zip. The object must outlive it.
    ZipSourceHandle make_source(zip_error_t* error);

    // Writing the new archive without libzip, in the order of these calls: begin_write with the
    // front of the old archive that stays as it is (copied by the kernel where it can), then
    // the bytes that follow, then commit (the read-back check, fsync, rename). Each throws
    // ToolError; a ToolError before commit's rename leaves the old archive as it was.
    void begin_write(std::uint64_t clone_length);
    void write(const void* data, std::size_t len);
    // `length` bytes of the old archive from `from` on, written next.
    void copy_old(std::uint64_t from, std::uint64_t length);
    std::uint64_t write_position() const { return write_pos_; }
    // The next write goes to `offset`, at or before the end of what was written.
    void seek_write(std::uint64_t offset);
    void commit();

    // True once the new archive was renamed into place (also when a failure followed).
    bool committed() const { return committed_; }
    // Our own words for the last failure, when we have better ones than libzip's.
    const std::string& failure() const { return failure_; }

  private:
    static zip_int64_t dispatch(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd);
    zip_int64_t handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd);

    zip_int64_t stat_archive(void* data, zip_uint64_t len);
    zip_int64_t read(void* data, zip_uint64_t len);
    void flush();
    // The kernel copies `length` bytes of the old archive at `from` to `to` of the new one (a
    // buffer where it cannot).
    void copy_range(std::uint64_t from, std::uint64_t to, std::uint64_t length);
    void patch_comment();
    void verify_written();
    zip_int64_t fail(int zip_code, int sys_code, std::string words);

    std::filesystem::path path_;
    std::string display_;
    int in_fd_ = -1;
    struct stat info_ {};
    // Set up once a libzip source is made: pkzip's own writing calls no libzip at all.
    zip_error_t error_{};
    bool through_libzip_ = false;
    std::string failure_;
    std::optional<std::string> comment_;
    bool keep_times_ = false;
    zip_int64_t members_ = -1;
    bool committed_ = false;

    // Reading the old archive (a cache, also for the const readers of its headers).
    mutable std::optional<BufferedPread> reader_;
    std::uint64_t read_pos_ = 0;

    // Writing the new one: block_ holds block_len_ bytes from block_pos_ on, not yet handed to
    // the writer; write_pos_ is within them or at their end.
    std::optional<AtomicReplacement> out_;
    std::optional<BlockWriter> writer_;
    BlockWriter::Block block_;
    std::uint64_t block_pos_ = 0;
    std::size_t block_len_ = 0;
    std::uint64_t write_pos_ = 0;
    std::uint64_t write_end_ = 0;
};

}  // namespace velmor
