#pragma once

#include "common/run_state.h"

namespace velmor {

struct Host;

// Puts FILE_ID.DIZ (and the comment, when COMMENT.TXT was found) into the archive, adds the
// files of INSERT.LST when it was found, and deletes the working copy of FILE_ID.DIZ.
void update_archive(RunState& state, Host& host);

}  // namespace velmor
