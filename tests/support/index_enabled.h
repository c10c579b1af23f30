// SPDX-License-Identifier: MIT
#pragma once

#include "dos/folder_index.h"

namespace velmor::testing {

// The folder index on for one test, as a run has it: it is the process's.
class IndexEnabled {
  public:
    IndexEnabled() { folder_index::enable(); }
    IndexEnabled(const IndexEnabled&) = delete;
    IndexEnabled& operator=(const IndexEnabled&) = delete;
    ~IndexEnabled() { folder_index::disable(); }
};

}  // namespace velmor::testing
