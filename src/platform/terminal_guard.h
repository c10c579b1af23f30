#pragma once

#include <string_view>

// The terminal settings found at start, and the one place that puts them back: on every normal
// way out, on SIGINT, SIGTERM and SIGHUP (which then end the process with 128 + the signal), and
// while Ctrl-Z has the process suspended. Signal handlers here only call async-signal-safe
// functions; the redraw after a resume is left to the main flow through `take_resumed`.
namespace velmor::terminal_guard {

// Saves the settings of `fd` (a terminal) and installs the handlers. False when `fd` is no
// terminal; nothing is changed then.
bool install(int fd);
// Raw keys: no echo, no line editing, signals kept.
void enter_raw();
// The settings found at start (also while an external command runs).
void leave_raw();
// What must be written to the display before the settings are put back (colours, scroll region,
// cursor shape and position). Kept up to date by the terminal renderer.
void set_restore_sequence(std::string_view seq);
// True once after the process was continued from a stop: the display must be drawn again.
bool take_resumed();
bool resume_pending();
// Raw mode off, the restore sequence written, handlers removed. Safe to call more than once.
void restore();

}  // namespace velmor::terminal_guard
