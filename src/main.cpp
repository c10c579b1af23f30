// Velmor: puts a proper FILE_ID.DIZ into an archive for a bulletin-board file area.
#include <string>
#include <vector>

#include "common/host.h"
#include "platform/command_hand_over.h"
#include "platform/companion_folders.h"
#include "platform/host_console.h"
#include "platform/system_command_runner.h"
#include "platform/today.h"
#include "posix/locale_charset.h"
#include "run/command_tail.h"
#include "run/driver.h"
#include "textfile/open_files.h"

extern char** environ;

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        environment.emplace_back(*e);
    }
    auto console = velmor::make_host_console();
    velmor::OpenFiles files;
    velmor::ConsoleHandOver display(*console);
    velmor::SystemCommandRunner commands(display, velmor::companion_folders());
    const velmor::HostCharset charset =
        velmor::locale_is_utf8() ? velmor::HostCharset::Utf8 : velmor::HostCharset::Other;
    velmor::Host host{*console, commands, files, velmor::today, charset};
    return velmor::run_velmor(host, velmor::command_tail_from_arguments(arguments), environment);
}
