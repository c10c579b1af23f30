// SPDX-License-Identifier: MIT
// Velmor: puts a proper FILE_ID.DIZ into an archive for a bulletin-board file area.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/host.h"
#include "platform/command_hand_over.h"
#include "platform/companion_folders.h"
#include "platform/host_console.h"
#include "platform/system_command_runner.h"
#include "platform/today.h"
#include "platform/zip_archive_check.h"
#include "posix/environment.h"
#include "posix/locale_charset.h"
#include "posix/time_zone.h"
#include "run/command_line_help.h"
#include "run/command_tail.h"
#include "run/driver.h"
#include "textfile/open_files.h"

#ifndef VELMOR_CONFIG_DIR
#error "VELMOR_CONFIG_DIR must name the installed folder of support files"
#endif

int main(int argc, char** argv) {
    velmor::settle_time_zone();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // --help and --version are answered before the terminal or any file is touched.
    if (const std::optional<int> answered = velmor::answer_inquiry(arguments, stdout)) {
        return *answered;
    }
    // The environment is read here, once; what the run needs of it comes from this copy.
    const velmor::Environment environment = velmor::Environment::of_process();
    // NO_COLOR set and not empty: no colours, as the convention at no-color.org asks.
    const velmor::ColourOutput colours = environment.value("NO_COLOR").value_or("").empty()
                                             ? velmor::ColourOutput::Colours
                                             : velmor::ColourOutput::NoColours;
    auto console = velmor::make_host_console(environment.value("TERM").value_or(""), colours);
    velmor::OpenFiles files;
    velmor::ConsoleHandOver display(*console);
    velmor::SystemCommandRunner commands(display, velmor::companion_folders(), environment);
    velmor::ZipArchiveCheck archives;
    const velmor::HostCharset charset = velmor::locale_is_utf8(environment)
                                            ? velmor::HostCharset::Utf8
                                            : velmor::HostCharset::Other;
    velmor::Host host{*console,      commands, archives,    files,
                      velmor::today, charset,  environment, VELMOR_CONFIG_DIR};
    return velmor::run_velmor(host, velmor::command_tail_from_arguments(arguments));
}
