// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/atomic_replacement.h"

namespace velmor {

// Writes a file block by block in a thread of its own, so that filling the next block and
// writing the last one overlap, and starts the disk writing every few megabytes, so that the
// final fsync finds little left to do. Blocks are written in the order they were handed over.
// At most `blocks` blocks of `block_size` bytes are held at any time.
class BlockWriter {
  public:
    // The disk writing is started every so many bytes written.
    static constexpr std::uint64_t kWritebackStep = std::uint64_t{16} << 20;

    // `written` bytes at the start of the file are there already (and on their way to disk).
    BlockWriter(AtomicReplacement& out, std::size_t block_size, std::size_t blocks,
                std::uint64_t written = 0);
    ~BlockWriter();
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    // An empty block of block_size bytes to fill (waits while all are busy).
    std::vector<unsigned char> take_block();
    // Hands over `length` bytes of `block` to be written at `offset`. Throws ToolError when an
    // earlier write failed.
    void write(std::vector<unsigned char> block, std::size_t length, std::uint64_t offset);
    // Waits until everything handed over is written. Throws ToolError when a write failed.
    void drain();

  private:
    struct Job {
        std::vector<unsigned char> block;
        std::size_t length;
        std::uint64_t offset;
    };

    void run();
    void throw_if_failed();

    AtomicReplacement& out_;
    std::size_t block_size_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    std::vector<std::vector<unsigned char>> free_;
    std::size_t blocks_out_ = 0;  // blocks allocated so far
    std::size_t max_blocks_;
    bool busy_ = false;  // the thread is writing a job
    bool stopping_ = false;
    std::string failure_;
    std::uint64_t written_end_ = 0;
    std::uint64_t writeback_from_ = 0;
    std::thread thread_;
};

// Starts the disk writing of the bytes [from, to) of `fd` without waiting for it, up to a page
// boundary only (a page being written back cannot take more bytes without waiting for the
// disk). Returns where the next call should start; a failure shows in the fsync that follows.
std::uint64_t start_disk_writing(int fd, std::uint64_t from, std::uint64_t to);

}  // namespace velmor
