// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <optional>

#include "dos/file_failure.h"

namespace velmor::testing {

// The kind of the file failure `operation` threw; nothing when it threw none.
inline std::optional<FileError> failure_kind(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const FileFailure& failure) {
        return failure.kind();
    }
    return std::nullopt;
}

}  // namespace velmor::testing
