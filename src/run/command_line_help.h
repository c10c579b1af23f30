// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

// What a whole command line asks for. Exactly "--help" or "/?", or exactly "--version", asks
// about Velmor instead of naming an archive: no archive can be called so ("/?" holds a wildcard,
// and an archive name is a DOS name). Every other command line is a run.
enum class Inquiry { Run, Help, Version };

Inquiry inquiry_of(const std::vector<std::string>& arguments);

// The usage: command line, support files and where they are looked for, keys, exit status, the
// companion commands, and where the manual and the documentation are.
std::string help_text();
// "Velmor 1.06", the version of the libzip it was built with, the copyright and the licence.
std::string version_text(std::string_view libzip_version);

// Answers --help or --version on `out` as plain text, before any console or file is touched.
// Returns the exit code (0, or 1 when the text could not be written); nothing for a run.
std::optional<int> answer_inquiry(const std::vector<std::string>& arguments, std::FILE* out);

}  // namespace velmor
