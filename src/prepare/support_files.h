// SPDX-License-Identifier: MIT
#pragma once

namespace velmor {

struct RunState;
struct Host;

// The support-file checks, in the segments the failure routing can resume at, run in this order:
// TAG.1, TAG.2 and COMMENT.TXT tested, INSERT.LST read into the insert slots, and each file it
// lists tested. A missing file throws FileFailure for the failure routing, with the stage of the
// check set in the run state.
void check_tag_and_comment_files(RunState& state, Host& host);  // from the start
void read_insert_list(RunState& state, Host& host);             // at after_comment_check
void check_listed_files(RunState& state, Host& host);           // at after_insert_list

}  // namespace velmor
