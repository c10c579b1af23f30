// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "posix/run_hints.h"

namespace velmor {

// Exit codes of pkzip.
inline constexpr int kPkzipDone = 0;
inline constexpr int kPkzipWarnings = 1;  // done, but some name gave no file
inline constexpr int kPkzipFailed = 2;    // nothing changed

// How pkzip writes an archive: itself where it writes what libzip would (any other through
// libzip), or through libzip always (what the tests hold its own writing against).
enum class PkzipWriting { Own, LibzipOnly };

// pkzip [-k] [-z] ZIPFILE [NAME...] [@LIST...]: adds files to a ZIP archive or replaces the
// members of the same name. Writes its lines to standard output and its warnings and errors to
// standard error; returns the exit code. `hints`: what the velmor run that started it passed on
// (the folder of a list's names, the folder swept already, the archive's entry).
int run_pkzip(const std::vector<std::string>& args, const RunHints& hints = {},
              PkzipWriting writing = PkzipWriting::Own);

}  // namespace velmor
