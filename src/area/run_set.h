// SPDX-License-Identifier: MIT
#pragma once

#include <csignal>
#include <cstddef>
#include <vector>

#include "area/archive_job.h"

namespace velmor {

// The runs of an area going at once: it only starts, polls and reaps them. From its start on,
// velmor-area's stop signals are held back and let in only while it polls (ppoll), so that what
// happens between two polls is never cut short; a signal that came meanwhile is seen at the
// next poll, or by stop_asked. One set a process.
class RunSet {
  public:
    // One run that has ended: its job, to finish, and the caller's number for it.
    struct Ended {
        ArchiveJob job;
        std::size_t id;
    };

    RunSet();
    RunSet(const RunSet&) = delete;
    RunSet& operator=(const RunSet&) = delete;
    ~RunSet();

    // A started run, known by `id` from now on.
    void start(ArchiveJob job, std::size_t id);
    std::size_t size() const { return runs_.size(); }

    // Reads what the runs print and sees which have ended, waiting up to `milliseconds` for the
    // first of that or of a stop signal; false when the time passed with nothing.
    bool poll(int milliseconds);
    // The runs that ended, taken out of the set.
    std::vector<Ended> reap();
    // The stop signal that came (let in now if it waits), 0 while none did.
    int stop_asked();

  private:
    struct Run {
        ArchiveJob job;
        std::size_t id;
        bool output_open = true;
        bool ended = false;
    };

    std::vector<Run> runs_;
    sigset_t before_{};  // the mask polls let the signals in with
};

}  // namespace velmor
