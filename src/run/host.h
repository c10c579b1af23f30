#pragma once

#include <functional>

namespace velmor {

class Console;
class CommandRunner;
class OpenFiles;

struct Date {
    int year;
    int month;
    int day;
};

// What the phases may use of the host besides the RunState: the console, the command runner,
// the run's table of open files, and today's date.
struct Host {
    Console& console;
    CommandRunner& commands;
    OpenFiles& files;
    std::function<Date()> today;
};

}  // namespace velmor
