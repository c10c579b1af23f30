// SPDX-License-Identifier: MIT
#include "tools/block_writer.h"

#include <fcntl.h>

#include <algorithm>

#include "tools/tool_error.h"

namespace velmor {

namespace {

constexpr std::uint64_t kPage = 4096;

}  // namespace

std::uint64_t start_disk_writing(int fd, std::uint64_t from, std::uint64_t to) {
    to &= ~(kPage - 1);
    if (to <= from) {
        return from;
    }
    sync_file_range(fd, static_cast<off64_t>(from), static_cast<off64_t>(to - from),
                    SYNC_FILE_RANGE_WRITE);
    return to;
}

BlockWriter::BlockWriter(AtomicReplacement& out, std::size_t block_size, std::size_t blocks,
                         std::uint64_t written)
    : out_(out),
      block_size_(block_size),
      max_blocks_(std::max<std::size_t>(blocks, 1)),
      written_end_(written),
      writeback_from_(written & ~(kPage - 1)),
      thread_(&BlockWriter::run, this) {}

BlockWriter::~BlockWriter() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

std::vector<unsigned char> BlockWriter::take_block() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !free_.empty() || blocks_out_ < max_blocks_; });
    if (!free_.empty()) {
        std::vector<unsigned char> block = std::move(free_.back());
        free_.pop_back();
        return block;
    }
    ++blocks_out_;
    lock.unlock();
    return std::vector<unsigned char>(block_size_);
}

void BlockWriter::write(std::vector<unsigned char> block, std::size_t length,
                        std::uint64_t offset) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        throw_if_failed();
        jobs_.push_back(Job{std::move(block), length, offset});
    }
    changed_.notify_all();
}

void BlockWriter::drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return jobs_.empty() && !busy_; });
    throw_if_failed();
}

void BlockWriter::throw_if_failed() {
    if (!failure_.empty()) {
        throw ToolError(failure_);
    }
}

void BlockWriter::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) {
            return;
        }
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        const bool failed = !failure_.empty();
        lock.unlock();
        std::string failure;
        if (!failed) {  // after a failure the rest is only given back
            try {
                out_.write_at(job.offset, job.block.data(), job.length);
                written_end_ = std::max(written_end_, job.offset + job.length);
                if (written_end_ >= writeback_from_ + kWritebackStep) {
                    writeback_from_ = start_disk_writing(out_.fd(), writeback_from_, written_end_);
                }
            } catch (const ToolError& e) {
                failure = e.what();
            }
        }
        lock.lock();
        if (!failure.empty() && failure_.empty()) {
            failure_ = failure;
        }
        free_.push_back(std::move(job.block));
        busy_ = false;
        changed_.notify_all();
    }
}

}  // namespace velmor
