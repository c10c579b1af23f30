// SPDX-License-Identifier: MIT
#include "run/velmor_program.h"

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/host.h"
#include "common/outcome.h"
#include "dos/dos_path.h"
#include "dos/folder_index.h"
#include "platform/archive/zip_archive_check.h"
#include "platform/commands/command_hand_over.h"
#include "platform/commands/system_command_runner.h"
#include "platform/date/today.h"
#include "platform/terminal/host_console.h"
#include "posix/locale_charset.h"
#include "run/command_line_help.h"
#include "run/command_tail.h"
#include "run/driver.h"
#include "textfile/open_files.h"

#ifndef VELMOR_CONFIG_DIR
#error "VELMOR_CONFIG_DIR must name the installed folder of support files"
#endif

namespace velmor {

int run_velmor_program(const std::vector<std::string>& given, const Environment& environment,
                       std::vector<std::filesystem::path> companion_folders, const RunHints& hints,
                       const InProcessCompanions& in_process) {
    // --help and --version are answered before the terminal or any file is touched.
    if (const std::optional<int> answered = answer_inquiry(given, stdout)) {
        return *answered;
    }
    std::vector<std::string> arguments = given;
    const ReplaceTagsOption replace_tags = take_replace_tags(arguments);
    if (replace_tags.missing) {
        std::fputs("velmor: --replace-tags needs a file name (see velmor --help)\n", stderr);
        return exit_status(ExitCode::Failed);
    }
    // The run's folders are read once each, and kept while the run does not change them.
    folder_index::enable();
    // A crowded folder's names are read from now on, while the run gets its terminal, support
    // files and lock: taken only once the lock is held and nothing changed the folder meanwhile.
    const folder_index::ReadAhead ahead(".");
    // NO_COLOR set and not empty: no colours, as the convention at no-color.org asks.
    const ColourOutput colours = environment.value("NO_COLOR").value_or("").empty()
                                     ? ColourOutput::Colours
                                     : ColourOutput::NoColours;
    auto console = make_host_console(environment.value("TERM").value_or(""), colours);
    OpenFiles files(hints.archive_entry);
    ConsoleHandOver display(*console);
    // The commands get the hints the companions use, and none that came with the environment.
    SystemCommandRunner commands(display, std::move(companion_folders),
                                 environment_for_commands(environment, hints), STDOUT_FILENO,
                                 in_process);
    ZipArchiveCheck archives(ZipArchiveCheck::Reading::PlainWithoutLibzip, hints.archive_entry);
    const HostCharset charset =
        locale_is_utf8(environment) ? HostCharset::Utf8 : HostCharset::Other;
    Host host{*console, commands,    archives,          files, today,
              charset,  environment, VELMOR_CONFIG_DIR, hints};
    return run_velmor(host, command_tail_from_arguments(arguments), replace_tags.file);
}

}  // namespace velmor
