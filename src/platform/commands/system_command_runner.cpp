// SPDX-License-Identifier: MIT
#include "platform/commands/system_command_runner.h"

#include <optional>
#include <string>
#include <utility>

#include "dos/folder_index.h"
#include "posix/process_spawn.h"

namespace velmor {

namespace {

// Runs `command` with the display handed over, and takes the display back however it ends.
template <typename Command>
void with_display_handed_over(CommandHandOver& display, Command command) {
    display.hand_over();
    try {
        command();
    } catch (...) {
        display.take_back();
        throw;
    }
    display.take_back();
}

Environment with_reason_file(const Environment& environment, const std::string& path) {
    std::vector<std::string> entries = environment.entries();
    if (!path.empty()) {
        entries.push_back(std::string(kInternalReasonFile) + "=" + path);
    }
    return entries;
}

}  // namespace

SystemCommandRunner::SystemCommandRunner(CommandHandOver& display,
                                         std::vector<std::filesystem::path> companion_folders,
                                         Environment environment, int message_fd,
                                         InProcessCompanions in_process)
    : display_(display),
      interpreter_(std::move(companion_folders), message_fd, std::move(in_process)),
      environment_(std::move(environment)) {}

void SystemCommandRunner::check_command_line(std::string_view line) const {
    check_command_line_length(line);
}

void SystemCommandRunner::run_command(std::string_view line) {
    check_command_line(line);
    // No thread of a folder read ahead lives on into a command: a companion run in process is
    // forked.
    folder_index::settle();
    // A command may change any folder: after any program but one of this build's companions
    // run in process (whose changes came back to the names kept), every folder is read again
    // when next asked.
    struct ForgetFolders {
        ForgetFolders() = default;
        ForgetFolders(const ForgetFolders&) = delete;
        ForgetFolders& operator=(const ForgetFolders&) = delete;
        ~ForgetFolders() {
            if (!kept) {
                folder_index::forget();
            }
        }
        bool kept = false;
    } forget;
    const Environment environment = with_reason_file(environment_, reasons_.start());
    if (const std::optional<std::string_view> comspec = environment.value("COMSPEC")) {
        run_with_comspec(*comspec, line, environment);
        return;
    }
    BuiltinInterpreter::Ran ran = BuiltinInterpreter::Ran::Nothing;
    with_display_handed_over(display_, [&] { ran = interpreter_.run(line, environment); });
    forget.kept = ran != BuiltinInterpreter::Ran::Executed;
}

// Whoever sets COMSPEC brings an interpreter of their own; one that cannot be started is a
// command failure, as a missing COMMAND.COM was.
void SystemCommandRunner::run_with_comspec(std::string_view comspec, std::string_view line,
                                           const Environment& environment) {
    const std::optional<std::filesystem::path> program =
        find_program(comspec, interpreter_.companion_folders(), environment.value("PATH"));
    if (!program) {
        throw CommandFailure("COMSPEC names no program: " + std::string(comspec));
    }
    SpawnResult result;
    with_display_handed_over(display_, [&] {
        result = spawn_and_wait(program->string(), {std::string(comspec), "/C", std::string(line)},
                                -1, environment.for_program().data());
    });
    if (!result.started()) {
        throw CommandFailure("COMSPEC program could not be started: " + std::string(comspec));
    }
}

}  // namespace velmor
