#pragma once

#include <string>

#include "common/outcome.h"

namespace velmor {

struct RunState;
struct Host;

// The description extraction: a fresh copy of the archive's FILE_ID.DIZ into the current folder.
// It is two steps of the phase order, split where a missing old description lets the run go on.
// Each file operation sets its stage first and throws its FileFailure for the failure routing.

// Deletes FILE_ID.DIZ from the current folder (none there is a FileNotFound to route).
void remove_old_description(RunState& state, Host& host);

// At after_old_description_removed: notes the archive's size, shows the progress line, runs the
// extractor and tests that FILE_ID.DIZ came out. The run then goes on at preview_start, the
// next step, unless the description is larger than any description can be: then the run ends
// with a status line, the archive as it was.
Outcome extract_from_archive(RunState& state, Host& host);

// The extractor's command line: "PKUNZIP", the archive and FILE_ID.DIZ.
std::string extractor_command_line(const RunState& state);

}  // namespace velmor
