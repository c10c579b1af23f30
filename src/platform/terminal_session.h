#pragma once

#include <string_view>

namespace velmor {

// The terminal Velmor takes over for a run: the settings found at start, the keyboard's raw mode,
// and the one place that puts everything back, on every normal way out, on SIGINT, SIGTERM and
// SIGHUP (which then end the process with 128 + the signal), and while Ctrl-Z has the process
// suspended. Built once and handed to the screen and the keyboard, which share it. There is one
// terminal per process: the signal handlers work on statics behind the session and only call
// async-signal-safe functions; the redraw after a resume is left to the main flow
// (take_resumed).
class TerminalSession {
  public:
    // Takes over the terminal on `fd` (standard input) and installs the handlers. On anything
    // but a terminal, or while another session holds the terminal, nothing is changed and only
    // the restore sequence is kept.
    explicit TerminalSession(int fd);
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;
    ~TerminalSession();

    int fd() const { return fd_; }
    // A terminal was taken over.
    bool is_terminal() const { return owner_; }

    // Raw keys: no echo, no line editing, signals kept.
    void enter_raw();
    // The settings found at start (also while an external command runs).
    void leave_raw();
    // What must be written to the display before the settings are put back (colours, scroll
    // region, cursor shape and position). Kept up to date by the terminal renderer.
    void set_restore_sequence(std::string_view seq);
    // True once after the process was continued from a stop: the display must be drawn again.
    bool take_resumed();
    bool resume_pending() const;
    // Raw mode off, the restore sequence written, handlers removed. Safe to call more than once.
    void restore();

  private:
    int fd_;
    bool owner_ = false;
};

}  // namespace velmor
