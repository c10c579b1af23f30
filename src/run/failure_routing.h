// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include "common/outcome.h"
#include "common/run_state.h"

namespace velmor {

class Console;
class FileFailure;
struct Host;

// What a missing file means, by the stage in force alone: at most one status line and one flag
// (or, while the preview reads the description, the build of FILE_ID.DIZ from TAG.2), then
// where the run goes on, or that it ends. Under ListedFilesCheck the failure's name is the entry
// whose test failed; under FinalTagAppend, whose way on ends the run, the status line names the
// missing file. Only for failures of kind FileNotFound; every other kind ends the run with its
// own status line and never comes here.
Outcome route_file_not_found(RunState& state, Host& host, const FileFailure& failure);

// The report of a failure that is not routed: after a line end, one line naming the failure and
// `where` it happened, a line end, then an empty line, "Hit any key to return to system" and a
// wait for one key press (keys typed before are dropped), and a line end. From the empty line on
// it is left out when the keyboard or the screen is redirected. The run ends after it.
void report_failure(Console& console, const FileFailure& failure, std::string_view where);

}  // namespace velmor
