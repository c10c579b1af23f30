// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/pty_terminal.h"
#include "support/scratch_folder.h"

namespace velmor::testing {

// The velmor binary under test.
std::string velmor_binary();

// A word for the shell, taken as it is.
std::string quoted(const std::string& word);

// The lines of a text, each without its LF.
std::vector<std::string> lines_of(const std::string& text);

// How the countdown prompt begins.
inline constexpr const char* kPromptStart =
    "Press 'E' to edit, 'ESC' to abort, 'SPACE'to skip countdown or wait ";

// Waits for the countdown prompt below the row that holds `below`; the prompt's row, or 0. A
// moment more passes before the caller presses a key, so that the key comes during the
// countdown's wait and is not dropped as typed ahead.
int await_prompt(PtyTerminal& t, const std::string& below);

// A run of the real velmor: the folder it runs in, the configuration folder VELMOR names, and
// stand-ins for the companion commands that the built-in interpreter finds on PATH.
class VelmorRun : public ::testing::Test {
  protected:
    VelmorRun();

    // From here on the run starts a copy of velmor in a folder of its own, so that no companion
    // command beside the real binary is found: only the stand-ins on PATH, or none.
    void run_a_copy();
    // A stand-in for the companion command `name` (pkunzip, pkzip, edit) on PATH: a shell script
    // that takes down its arguments for calls(name), then runs `body`.
    void install(const std::string& name, const std::string& body) const;
    // A stand-in that takes down its arguments as install() does and then runs the real
    // companion command `name` on them.
    void install_real(const std::string& name) const;
    // The arguments of each call of the stand-in, one line a call; empty when it never ran.
    std::string calls(const std::string& name) const;
    // Holds the stand-in at its end, so that the screen can be read while it runs, until it is
    // released (or 20 seconds have passed).
    void hold(const std::string& name) const;
    void release(const std::string& name) const;

    // The real edit command edits by a script that adds the line "Edited by hand" (CR LF) to
    // the file, as a user would in an editor.
    void edit_by_hand();

    // Every run of the test gets this environment entry too ("NAME=value" sets, "-NAME" removes).
    void set_env(const std::string& entry) { env_.push_back(entry); }
    // The velmor the run starts: the binary under test, or its copy.
    std::string velmor() const;
    // velmor with these arguments in the work folder, with VELMOR naming the configuration
    // folder, PATH the stand-ins, /usr/bin and /bin, no COMSPEC, and the UTF-8 locale that every
    // Debian has (LC_ALL=C.UTF-8); what set_env set and then `env` over that.
    PtyTerminal::Options options(const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& env = {}) const;
    // The same in plain lines (TERM=dumb): nothing is cleared, every line stays in its order.
    PtyTerminal::Options plain_options(const std::vector<std::string>& arguments,
                                       std::vector<std::string> env = {}) const;
    // The same run with standard output in a pipe and no standard input, or with the shell's
    // `redirections` instead.
    ShellResult piped(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& env = {},
                      const std::string& redirections = "</dev/null") const;

    // Info-ZIP's zip puts these files of the work folder (names as the shell takes them) into
    // its UPLOAD.ZIP.
    void zip_upload(const std::string& files) const;
    // The same with a description as well, written to the work folder as `name` for zip and gone
    // from it again; none when `description` is empty.
    void zip_upload_with(const std::string& files, const std::string& description,
                         const std::string& name = "FILE_ID.DIZ") const;
    // What Info-ZIP's unzip says of the work folder's UPLOAD.ZIP with these options, for these
    // members (all when none are named).
    ShellResult unzip_upload(const std::string& options, const std::string& members = "") const;
    // A member of that UPLOAD.ZIP, as unzip reads it.
    std::string member(const std::string& name) const;

    ScratchFolder work_;
    ScratchFolder config_;

  private:
    ScratchFolder tools_;  // the stand-ins, what they take down, the copy of velmor
    bool own_copy_ = false;
    std::vector<std::string> env_;
};

}  // namespace velmor::testing
