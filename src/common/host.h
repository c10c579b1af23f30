#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "dos/screen_name.h"
#include "platform/today.h"

namespace velmor {

class Console;
class CommandRunner;
class OpenFiles;

// What the phases may use of the host besides the RunState: the console, the command runner,
// the run's table of open files, today's date, and the character set of the host's names.
struct Host {
    Console& console;
    CommandRunner& commands;
    OpenFiles& files;
    std::function<Date()> today;
    HostCharset charset = HostCharset::Other;

    // A name from the host (the archive, the configuration folder, a listed file) as the screen
    // shows it; the name itself stays as it is for finding the file and for command lines.
    std::string screen_name(std::string_view name) const {
        return velmor::screen_name(name, charset);
    }
};

}  // namespace velmor
