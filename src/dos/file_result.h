// SPDX-License-Identifier: MIT
#pragma once

#include <utility>
#include <variant>

#include "dos/file_failure.h"

namespace velmor {

// What a file operation that returns its failure gives back: the value, or the FileFailure that
// the throwing form would throw. The caller tests it and takes one or the other; taking the one it
// does not hold is a fault of the caller (std::bad_variant_access).
template <typename T>
class [[nodiscard]] FileResult {
  public:
    FileResult(T value) : held_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
    FileResult(FileFailure failure)                   // NOLINT(google-explicit-constructor)
        : held_(std::move(failure)) {}

    explicit operator bool() const { return held_.index() == 0; }

    const T& value() const& { return std::get<T>(held_); }
    T&& value() && { return std::get<T>(std::move(held_)); }
    const FileFailure& failure() const { return std::get<FileFailure>(held_); }

    // The value, or the failure thrown: for the phases, whose failures the run's routing takes.
    T value_or_throw() && {
        if (held_.index() != 0) {
            throw std::get<FileFailure>(held_);
        }
        return std::get<T>(std::move(held_));
    }

  private:
    std::variant<T, FileFailure> held_;
};

}  // namespace velmor
