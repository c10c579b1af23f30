// SPDX-License-Identifier: MIT
#include "textfile/sauce.h"

#include <algorithm>
#include <limits>

#include "dos/dos_text.h"

namespace velmor {

namespace {

constexpr std::size_t kRecordSize = 128;
constexpr std::string_view kRecordId = "SAUCE00";
constexpr std::string_view kCommentId = "COMNT";
constexpr std::size_t kCommentLine = 64;
constexpr std::size_t kCommentCountAt = 104;  // in the record
constexpr std::size_t kFileSizeAt = 90;       // in the record, 4 bytes, least significant first

// The line end after the record, if any: its length.
std::size_t line_end_after(std::string_view bytes) {
    if (bytes.ends_with("\r\n")) {
        return 2;
    }
    return bytes.ends_with('\n') || bytes.ends_with('\r') ? 1 : 0;
}

// Where the tail starts when its record ends at `end`.
std::optional<std::size_t> tail_with_record_ending_at(std::string_view bytes, std::size_t end) {
    if (end < kRecordSize + 1) {
        return std::nullopt;
    }
    const std::size_t record = end - kRecordSize;
    if (!bytes.substr(record).starts_with(kRecordId)) {
        return std::nullopt;
    }
    std::size_t start = record;
    const auto comments = static_cast<unsigned char>(bytes[record + kCommentCountAt]);
    const std::size_t block = kCommentId.size() + kCommentLine * comments;
    if (comments > 0 && record > block && bytes.substr(record - block).starts_with(kCommentId)) {
        start = record - block;
    }
    if (bytes[start - 1] != kCtrlZ) {
        return std::nullopt;
    }
    return start - 1;
}

// Where the record of a tail ends: at the end, or before the line end after it.
std::size_t record_end(std::string_view tail) {
    if (tail_with_record_ending_at(tail, tail.size()) == 0) {
        return tail.size();
    }
    return tail.size() - line_end_after(tail);
}

}  // namespace

std::optional<std::size_t> sauce_tail_start(std::string_view bytes) {
    if (const std::optional<std::size_t> start = tail_with_record_ending_at(bytes, bytes.size())) {
        return start;
    }
    const std::size_t after = line_end_after(bytes);
    if (after == 0) {
        return std::nullopt;
    }
    return tail_with_record_ending_at(bytes, bytes.size() - after);
}

std::string sauce_tail_for_text_size(std::string_view tail, std::uint64_t text_size) {
    std::string patched(tail);
    const std::size_t record = record_end(tail) - kRecordSize;
    const std::uint64_t size =
        std::min<std::uint64_t>(text_size, std::numeric_limits<std::uint32_t>::max());
    for (std::size_t i = 0; i < 4; ++i) {
        patched[record + kFileSizeAt + i] = static_cast<char>((size >> (8 * i)) & 0xFFU);
    }
    return patched;
}

}  // namespace velmor
