// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velmor {

// How one archive of the area ended. In a dry run `Prepared` and `Failed` are what a real run
// would do.
struct ArchiveResult {
    enum class Kind { Prepared, AlreadyPrepared, Failed };
    Kind kind = Kind::Failed;
    std::string reason;                        // for Failed: why, as the single run said it
    std::optional<std::uint64_t> size_before;  // bytes, when the archive could be looked at
    std::optional<std::uint64_t> size_after;
    double seconds = 0;
    std::string listing;  // the archive's entry of the listing (CR LF lines), when it has one
};

// How the progress lines and the report name a result.
inline std::string result_words(ArchiveResult::Kind kind, bool dry_run) {
    switch (kind) {
        case ArchiveResult::Kind::Prepared:
            return dry_run ? "would prepare" : "prepared";
        case ArchiveResult::Kind::AlreadyPrepared:
            return "already prepared";
        case ArchiveResult::Kind::Failed:
            break;
    }
    return dry_run ? "would fail" : "failed";
}

}  // namespace velmor
