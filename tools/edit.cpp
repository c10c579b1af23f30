#include "tools/edit.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos_path.h"
#include "platform/file_failure.h"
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
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (std::string& word : command) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction old_int {};
    struct sigaction old_quit {};
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);

    int status = 0;
    if (rc == 0) {
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    if (rc != 0) {
        throw ToolError("cannot start the editor " + command.front() + ": " + std::strerror(rc));
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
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
