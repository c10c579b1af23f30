#pragma once

#include <string>

#include "common/run_state.h"
#include "platform/today.h"

namespace velmor {

struct Host;

// The archive's size as the listing shows it: a blank, then the digits below ten million, else
// seven significant digits in exponent form (" 1.234568E+07").
std::string size_text(float archive_size);

// Today's date as the listing shows it: mm-dd-yy.
std::string date_text(const Date& date);

// The listing preview up to its description lines: heading, name, size, date, FILE_ID.DIZ.
// A missing FILE_ID.DIZ is a file-not-found failure under PreviewDescription.
void show_preview(RunState& state, Host& host);

// The preview's last step (the resume point preview_tag_lines): the TAG.1 lines under the
// description, unless the E key already put them into it or the description holds them
// (finish/tag_block.h), so that the final append adds none.
void show_preview_tag_lines(RunState& state, Host& host);

// FILE_ID.DIZ made from TAG.2 and shown as the description; the preview goes on with its tag
// lines. Throws FileFailure; the failure routing reports it.
void build_description_from_tag2(RunState& state, Host& host);

}  // namespace velmor
