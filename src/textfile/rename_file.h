// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace velmor {

class OpenFiles;

// Gives a file another DOS name, replacing a file of that name (found without regard to case,
// a-z). The file is the entry DOS resolution finds; other entries of its name in any case are
// deleted, as DOS had only one. Throws FileFailure naming the file it is about: FileNotFound
// when `from` is missing, AccessDenied for a folder or a read-only file on either side,
// AlreadyOpen for a file the run still holds open, else the name's or the host's failure.
void rename_file(OpenFiles& files, std::string_view from, std::string_view to);

}  // namespace velmor
