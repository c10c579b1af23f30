// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace velmor {

class OpenFiles;

// Deletes a file by its DOS name: every entry of its folder of that name in any case (a-z), as
// DOS had only one; a last component with * or ? deletes every matching file of its folder.
// Nothing is deleted when one of them cannot be. Throws FileFailure: FileNotFound when no file
// matches, AccessDenied for a folder or a read-only file (one without any write bit, whoever runs
// the system), AlreadyOpen for a file the run still holds open, else the name's or the host's
// failure.
void delete_file(OpenFiles& files, std::string_view dos_name);

}  // namespace velmor
