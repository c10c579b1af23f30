#pragma once

#include <functional>

#include "platform/today.h"

namespace velmor {

class Console;
class CommandRunner;
class ArchiveCheck;
class OpenFiles;

// What the phases may use of the host besides the RunState: the console, the command runner,
// the look into an archive after the archiver ran, the run's table of open files, and today's
// date.
struct Host {
    Console& console;
    CommandRunner& commands;
    ArchiveCheck& archives;
    OpenFiles& files;
    std::function<Date()> today;
};

}  // namespace velmor
