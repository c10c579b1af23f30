// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>
#include <vterm.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmor::testing {

// A program run in a pseudo-terminal, its screen read back through an independent terminal
// emulator (libvterm), which also answers the program's cursor position requests.
class PtyTerminal {
  public:
    struct Options {
        std::vector<std::string> argv;  // argv[0] is the program's path
        std::string cwd;
        // "NAME=value" added to (or replacing in) the test's own environment; "-NAME" removes.
        std::vector<std::string> env;
        int rows = 25;
        int columns = 80;
        // Run the program as a job of its own under a waiting session leader, as a shell with
        // job control would, so that Ctrl-Z really stops it.
        bool job_control = false;
        // Standard input from this file instead of the terminal (which stays the program's
        // controlling terminal, and its standard output and error).
        std::string stdin_path;
    };

    explicit PtyTerminal(const Options& options);
    ~PtyTerminal();
    PtyTerminal(const PtyTerminal&) = delete;
    PtyTerminal& operator=(const PtyTerminal&) = delete;

    // Feeds what the program wrote to the emulator for up to `timeout`, or until `done` holds.
    bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    bool wait_for_text(int row, const std::string& utf8, std::chrono::milliseconds timeout);
    // Waits for the program to end; its exit code (128 + signal when a signal ended it).
    std::optional<int> wait_exit(std::chrono::milliseconds timeout);
    void send(const std::string& bytes);
    void signal(int sig);
    // Blanks the emulator's screen (not the program's model), as another program might.
    void wipe_screen();
    // Signals the terminal's foreground job.
    void signal_foreground(int sig);
    // The foreground job's leader is stopped (not only on its way there).
    bool foreground_stopped() const;
    // The terminal takes a new size, as a window does when it is dragged: the program gets
    // SIGWINCH.
    void resize(int rows, int columns);

    // Row `row` (from 1) as UTF-8, trailing blanks dropped.
    std::string row(int row) const;
    // What one cell shows, as UTF-8: a blank for an empty cell.
    std::string cell_text(int row, int column) const;
    // Foreground colour index of a cell (0-15), -1 for the terminal's default.
    int fg(int row, int column) const;
    int bg(int row, int column) const;
    // The cursor, from 1.
    std::pair<int, int> cursor() const;
    // How many rows the terminal has now.
    int rows() const;
    // Everything on the screen, one row a line, for failure messages.
    std::string dump() const;
    // Every byte the program wrote to the terminal so far, as it wrote it.
    const std::string& written() const { return written_; }
    // The terminal settings of the pty as `stty -g` prints them.
    std::string stty() const;
    // The settings the pty had before the program started.
    const std::string& initial_stty() const { return initial_stty_; }
    pid_t pid() const { return pid_; }
    int master() const { return master_; }

  private:
    void feed_available(int timeout_ms);
    VTermScreenCell cell(int row, int column) const;

    int master_ = -1;
    pid_t pid_ = -1;
    std::optional<int> exit_code_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    std::string slave_name_;
    std::string initial_stty_;
    std::string written_;
};

// The ANSI colour indices a terminal shows for the DOS colours Velmor uses (DOS counts blue as 1,
// ANSI counts red as 1).
namespace ansi {
inline constexpr int kGreen = 2;        // DOS 2
inline constexpr int kCyan = 6;         // DOS 3
inline constexpr int kGrey = 7;         // DOS 7
inline constexpr int kDarkGrey = 8;     // DOS 8
inline constexpr int kLightBlue = 12;   // DOS 9
inline constexpr int kLightGreen = 10;  // DOS 10
inline constexpr int kLightCyan = 14;   // DOS 11
inline constexpr int kWhite = 15;       // DOS 15
}  // namespace ansi

// The first row (from 1) of the terminal's screen that holds `text`, or 0.
int row_with(const PtyTerminal& t, const std::string& text);

// The test's own environment with `changes` made ("NAME=value" sets, "-NAME" removes), and TERM
// set to xterm-256color unless `changes` set it.
std::vector<std::string> environment_with(const std::vector<std::string>& changes);

// What a shell command prints on its standard output, and its wait status.
struct ShellResult {
    std::string out;
    int status = -1;
};
ShellResult run_shell(const std::string& command);

// The folder holding the binaries under test (velmor and the companion commands).
std::string binary_dir();

}  // namespace velmor::testing
