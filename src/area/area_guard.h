// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "area/archive_job.h"
#include "posix/posix_io.h"

namespace velmor {

// What velmor-area tells its guardian.
enum class WordKind : std::uint32_t { None, Run, Gone, Done };

// One process for a whole pass that outlives a killed velmor-area: told of each working folder
// as a run starts in it (what tells the run's end and the folder's identity, through a socket), and
// of its end when velmor-area has removed it. Should the socket end without velmor-area's last
// word, it waits for each run it still knows of to end and removes its working folder as
// velmor-area would, then exits. It holds no descriptor but its socket: no folder lock, no run's
// output, no pipe of velmor-area's caller.
class AreaGuard {
  public:
    AreaGuard() = default;
    AreaGuard(const AreaGuard&) = delete;
    AreaGuard& operator=(const AreaGuard&) = delete;
    ~AreaGuard() { finish(); }

    // Starts the guardian, once, before the first run; where it cannot be started, nothing is
    // guarded and a working folder left by a killed velmor-area waits for the next pass.
    void start();
    // The run whose end `run` tells (readable once it has ended, or once the launcher that
    // started it is gone) works in `work` of the folder open at `folder`; a folder told of again
    // has a new run in it.
    void watch(int folder, WorkingFolder& work, int run);
    // `work` is removed, or is no longer velmor-area's to remove.
    void forget(WorkingFolder& work);
    // The last word: the guardian exits without removing anything, and is waited for.
    void finish();

  private:
    bool send(WordKind kind, const WorkingFolder& work, int folder, int run);

    UniqueFd socket_;
    pid_t pid_ = -1;
    bool tried_ = false;
};

}  // namespace velmor
