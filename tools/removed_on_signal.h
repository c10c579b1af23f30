#pragma once

#include <climits>
#include <csignal>
#include <cstddef>
#include <string>

namespace velmor {

// A temporary file that the signals which end a process (SIGHUP, SIGINT, SIGQUIT, SIGTERM)
// remove before the process ends by them; a signal that was ignored when the command started
// stays ignored (Velmor ignores SIGINT and SIGQUIT while a companion runs). A command may hold a
// few such files at once (edit: its private copy and the file that replaces the one edited). The
// handler makes only async-signal-safe calls.
class RemovedOnSignal {
  public:
    // The longest path that can be taken down.
    static constexpr std::size_t kLongestPath = PATH_MAX - 1;

    // Takes one of the few places the handler looks at. Throws ToolError when none is free.
    RemovedOnSignal();
    ~RemovedOnSignal();
    RemovedOnSignal(const RemovedOnSignal&) = delete;
    RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;

    // From now on a signal removes `path`. Call it with the signals held (SignalsHeld), together
    // with the call that made the file. Throws ToolError for a path over kLongestPath bytes, which
    // the caller checks before it makes the file.
    void arm(const std::string& path);
    // The file is no longer the signal's to remove (it is gone, or renamed into place).
    void disarm() noexcept;

  private:
    int slot_ = -1;
};

// Holds back the signals that remove temporary files for its lifetime, so that making, renaming
// or removing a file and arming or disarming its removal happen as one.
class SignalsHeld {
  public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t old_{};
};

}  // namespace velmor
