#include "tools/edit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/dos_path.h"
#include "dos/file_failure.h"
#include "posix/process_spawn.h"
#include "tools/command_line.h"
#include "tools/editor_command.h"
#include "tools/tool_error.h"

extern char** environ;

namespace velmor {

namespace {

constexpr int kEditFailed = 2;

constexpr const char* kUsage =
    "Usage: edit FILE\n"
    "Opens FILE (\\ or / between folders, names matched without regard to case; created when\n"
    "missing) in $VISUAL, else $EDITOR, else the first of sensible-editor, editor, nano and vi\n"
    "found on PATH, and waits for it. Exit code: the editor's, or 2 when none could be started.\n";

std::filesystem::path file_to_edit(const std::string& name) {
    std::filesystem::path path;
    try {
        path = resolve_dos_path(name, NameUse::Create);
    } catch (const FileFailure& failure) {
        throw ToolError(failure.name() + ": " + file_error_words(failure.kind()));
    }
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            throw ToolError(name + ": a folder, not a file");
        }
        return path;
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) {
        throw ToolError(name + ": " + file_error_words(file_error_from_errno(errno)));
    }
    if (fd >= 0) {
        close(fd);
    }
    return path;
}

// Starts the editor without a shell and waits for it, ignoring Ctrl-C meanwhile as system()
// does (the editor gets it).
int run_editor(std::vector<std::string> command, const std::string& file) {
    // A name starting with "-" would be taken for an option.
    command.push_back(file.front() == '-' ? "./" + file : file);
    const SpawnResult result =
        spawn_and_wait(command.front(), command, -1, environ, ProgramLookup::OnPath);
    if (!result.started()) {
        throw ToolError("cannot start the editor " + command.front() + ": " +
                        std::strerror(result.start_error));
    }
    return result.exit_code();
}

}  // namespace

int run_edit(const std::vector<std::string>& args) {
    return run_tool("edit", args, "", kUsage, kEditFailed, [](const CommandLine& line) {
        if (line.names.size() != 1) {
            throw ToolError("name one file to edit (-h shows the usage)");
        }
        std::vector<std::string> command =
            editor_command(std::getenv("VISUAL"), std::getenv("EDITOR"), std::getenv("PATH"));
        if (command.empty()) {
            throw ToolError("no editor found: set VISUAL or EDITOR, or install nano or vi");
        }
        const std::filesystem::path file = file_to_edit(line.names.front());
        return run_editor(std::move(command), file.string());
    });
}

}  // namespace velmor
