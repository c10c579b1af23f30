// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/folder_index.h"
#include "platform/commands/companion_folders.h"
#include "posix/environment.h"

namespace velmor {

// A command line taken apart the way the built-in interpreter reads it.
struct CommandWords {
    std::vector<std::string> words;        // the program, then its arguments
    std::vector<std::string> input_names;  // every `<name` in order; the last one is standard input
};

// Splits `line` at blanks. Between double quotes a blank is part of the word and `<` an ordinary
// character; the quotes themselves are dropped, and "" is an empty argument. A `<` anywhere else,
// also inside a word, starts an input file name that runs to the next blank outside quotes; it is
// taken out of its word, and what is left of the word stays an argument (nothing left: no
// argument). No other character means anything.
CommandWords split_command_line(std::string_view line);

// The file to start for the program word `word`. A word with `/` or `\` in it is a path,
// resolved by the DOS file-name rules. Any other word is looked for in each of
// `companion_folders` and then each folder of `path_variable` (an empty entry is the current
// folder; no PATH at all, no folder), in each folder first as written and then in lower case. An
// executable file wins; a file that is not executable is the answer only when no executable one is
// found.
std::optional<std::filesystem::path> find_program(
    std::string_view word, const std::vector<std::filesystem::path>& companion_folders,
    std::optional<std::string_view> path_variable);

// The interpreter used when there is no COMSPEC: no shell, so no character of a line can run
// anything but its first word. Its own messages are single lines on `message_fd`. A program
// found that is the very file of one of `in_process`' companions as this program finds it in
// its companion folders (device and inode), and carries this build's identity, is run as that
// companion's function in a forked process (fork_and_wait) instead of being executed; what it
// changes in the folders the run keeps (folder_index) comes back to them.
class BuiltinInterpreter {
  public:
    BuiltinInterpreter(std::vector<std::filesystem::path> companion_folders, int message_fd,
                       InProcessCompanions in_process = {});

    // How a line ran: nothing started, only one of this build's companions in process, or a
    // program executed.
    enum class Ran { Nothing, InProcess, Executed };

    // Runs `line` and waits for it. A program that is missing or cannot be started, or an input
    // file that cannot be opened, is reported in one line; the caller's run goes on.
    Ran run(std::string_view line, const Environment& environment) const;

    const std::vector<std::filesystem::path>& companion_folders() const {
        return companion_folders_;
    }

  private:
    // The companion `program` is, if it is one to run in process.
    const InProcessCompanion* in_process_companion(const std::filesystem::path& program) const;

    std::vector<std::filesystem::path> companion_folders_;
    int message_fd_;
    InProcessCompanions in_process_;
    // For each of in_process_' companions, once asked: its file's device and inode when that
    // file carries this build's identity.
    struct KnownFile {
        bool asked = false;
        bool ours = false;
        dev_t device = 0;
        ino_t inode = 0;
    };
    mutable std::vector<KnownFile> known_;
    // What a companion run in process changed in the run's folders, back from it.
    mutable folder_index::ChangesHandedBack changes_;
};

// Writes `text` and a line end to `fd`, any control or non-ASCII byte shown as '?'
// (printable_ascii).
void write_message_line(int fd, std::string_view text);

}  // namespace velmor
