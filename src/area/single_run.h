// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/commands/companion_folders.h"
#include "posix/posix_io.h"
#include "posix/run_hints.h"

namespace velmor {

// How one `velmor NAME /NP` ended.
struct SingleRunEnd {
    int exit_code = 0;    // as a shell gives it: 128 + n after signal n
    std::string reason;   // its last status line, or its last line when it printed none
    int start_error = 0;  // the errno of a start, or of the run's setup, that failed
};

// What a run prints, as it comes: only its last status line and its last line are kept.
class RunOutput {
  public:
    void take(std::string_view bytes);
    // Its last status line, or its last line when it printed none.
    std::string reason();

  private:
    static constexpr std::size_t kLongest = 4096;

    void end_line();

    std::string line_;
    std::string status_;
    std::string last_;
};

// One `velmor ARCHIVE /NP` started by a RunLauncher.
struct SingleRun {
    bool started = false;
    UniqueFd output;         // both its streams, read here until they end
    UniqueFd exit_watch;     // readable once it has ended and its end can be read
    UniqueFd start_failure;  // holds the errno of a setup that failed once the run has ended
    int start_error = 0;     // the errno of a start that failed
};

// Starts what `velmor ARCHIVE /NP` does, each run in a process forked for it without exec, with
// the companion commands looked for first in `companion_folders` and those of `in_process` run
// in process. The runs are forked by a small process of its own, forked once at the first run
// and holding nothing but its socket (no folder's lock, no output, not the caller's streams): a
// fork of velmor-area itself, after each of which its every write copied a page, took most of
// its time, which every run waited for. Only from a process of one thread: it aborts otherwise.
class RunLauncher {
  public:
    RunLauncher(std::vector<std::filesystem::path> companion_folders,
                InProcessCompanions in_process);
    RunLauncher(const RunLauncher&) = delete;
    RunLauncher& operator=(const RunLauncher&) = delete;
    ~RunLauncher() { finish(); }

    // The run in `folder`, with `environment` and `hints`, standard input from /dev/null, in a
    // process group of its own: the terminal's Ctrl-C is not for it, and it ends as it would
    // alone, but never outlives velmor-area (a hangup when velmor-area or the launcher dies).
    // `options` go before the archive's name on the run's command line.
    SingleRun start(const std::string& folder, const std::string& archive,
                    const std::vector<std::string>& environment, const RunHints& hints,
                    const std::vector<std::string>& options = {});
    // Starts the launcher now, where it is not yet started (else the first run does); false
    // when it cannot be.
    bool begin();
    // No more runs: the launcher ends once those it started have, and is waited for.
    void finish();

  private:
    [[noreturn]] void serve(int socket, pid_t area);

    std::vector<std::filesystem::path> companion_folders_;
    InProcessCompanions in_process_;
    UniqueFd socket_;
    pid_t pid_ = -1;
    bool tried_ = false;
    int error_ = 0;  // why the launcher could not be started
};

// Waits for a run whose output has ended, and says how it ended.
SingleRunEnd end_single(const SingleRun& run, RunOutput& output);

}  // namespace velmor
