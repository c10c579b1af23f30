#pragma once

#include "common/host.h"
#include "support/memory_console.h"
#include "support/recording_runner.h"
#include "textfile/open_files.h"

namespace velmor::testing {

// The host services of a run in memory: the console, a recording command runner, the run's
// open-file table, and a fixed date (7 March 1995).
struct HostFixture {
    MemoryConsole mc;
    RecordingRunner runner;
    OpenFiles files;
    Host host{mc.console, runner, files, [] { return Date{1995, 3, 7}; }};
    const Screen& screen() const { return mc.console.screen(); }
};

}  // namespace velmor::testing
