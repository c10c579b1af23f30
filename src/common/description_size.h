// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string_view>

#include "common/run_files.h"
#include "common/run_state.h"

namespace velmor {

struct Host;

// The most a FILE_ID.DIZ may hold: far more than any description, far less than an archive can
// carry (a 1 MB upload can hold a 1 GB one).
inline constexpr std::uint64_t kMaxDescriptionBytes = 1U << 20;

// The status line for a FILE_ID.DIZ of `size` bytes, more than kMaxDescriptionBytes: it is
// neither shown nor put back, and the archive stays as it was. `name` says which description
// it was when it is not the working copy (a member of the archive, a kept description).
void print_description_too_large(const Host& host, const RunState& state, std::uint64_t size,
                                 std::string_view name = kDescription);

}  // namespace velmor
