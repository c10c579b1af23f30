#pragma once

#include <memory>

#include "platform/console.h"

namespace velmor {

// The console for this process: the terminal renderer when standard output is a terminal of at
// least 80x25 (TERM not "dumb"), else the plain transcript; keys from standard input. Installs
// the end signals for the process and ignores SIGPIPE.
std::unique_ptr<Console> make_host_console();

}  // namespace velmor
