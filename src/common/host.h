#pragma once

#include <functional>

#include "platform/today.h"

namespace velmor {

class Console;
class CommandRunner;
class OpenFiles;

// What the phases may use of the host besides the RunState: the console, the command runner,
// the run's table of open files, and today's date.
struct Host {
    Console& console;
    CommandRunner& commands;
    OpenFiles& files;
    std::function<Date()> today;
};

}  // namespace velmor
