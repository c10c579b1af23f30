// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "posix/posix_io.h"

namespace velmor {

// Where a companion (pkzip, pkunzip) leaves, beside what it shows on the screen, the words of the
// last thing that went wrong, for the run that started it to name the cause: a variable internal
// to velmor and its companions, naming a file velmor made for it.
inline constexpr char kInternalReasonFile[] = "VELMOR_INTERNAL_REASON_FILE";

// velmor's side: for each command, a file of its own (mode 0600, in memory, else in TMPDIR or /tmp)
// that has no name, or whose name is gone as soon as it is made, so that nothing is ever left
// behind, not even by a run that a signal ends; the companion reaches it through the process's
// descriptor for it (/proc/PID/fd/N).
class CompanionReasons {
  public:
    // A new, empty file for the next command, what the last one left forgotten. The path that
    // reaches it (for kInternalReasonFile), empty when it cannot be made: then no reason is known.
    std::string start();
    // What the last command's companion left, nothing when it left nothing.
    std::optional<std::string> last() const;

  private:
    UniqueFd fd_;
};

// The companion's side: `words` replace what the file named by kInternalReasonFile in the
// process's environment holds. Nothing when the variable is not set; the file is opened only as
// a regular file that exists, and never made.
void leave_companion_reason(std::string_view words);

}  // namespace velmor
