// SPDX-License-Identifier: MIT
// The editor goes with its run: the real velmor, the real edit and a stand-in editor in a
// pseudo-terminal, ended by a signal while the editor is open, and edit's own failures on screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "e2e/pty_terminal.h"
#include "e2e/velmor_run.h"
#include "support/scratch_folder.h"
#include "support/support_files.h"

namespace velmor::testing {
namespace {

using namespace std::chrono_literals;

class EditorRun : public VelmorRun {
  protected:
    EditorRun() {
        testing::SupportFiles{.tag1 = "-- Tag --\r\n", .tag2 = "Stand-by\r\n"}.write_to(config_);
        work_.write("readme.txt", "Read me\r\n");
        zip_upload_with("readme.txt", "Description\r\n");
        set_env("-VISUAL");
        set_env("TMPDIR=" + tmp_.path().string());
    }

    // An editor that saves a line, as :w does, and then stays open; it ends on SIGTERM or
    // SIGHUP, as editors do, taking that down. It ends once: a terminal's hang-up reaches it as
    // well as velmor's own word to end, and the second may come while it is ending.
    void holding_editor() {
        const std::string marks = (config_ / "marks").string();
        config_.write("editor.sh",
                      "#!/bin/sh\nprintf 'Saved before the end\\n' >> \"$1\"\n"
                      "trap 'trap \"\" TERM HUP; echo ended >> \"" +
                          marks +
                          "\"; exit 1' TERM HUP\n"
                          "echo $$ > \"" +
                          marks +
                          ".pid\"\n"
                          "while :; do sleep 0.05; done\n");
        ::chmod((config_ / "editor.sh").c_str(), 0755);
        set_env("EDITOR=" + (config_ / "editor.sh").string());
    }
    pid_t editor_pid() const {
        return config_.exists("marks.pid") ? std::stoi(config_.read("marks.pid")) : 0;
    }

    ScratchFolder tmp_;
};

class SignalWithTheEditorOpen : public EditorRun, public ::testing::WithParamInterface<bool> {};

// SIGTERM to velmor, or SIGHUP to the whole job as a shell sends it when the terminal closes:
// the editor ends, none is left, and what it saved is in FILE_ID.DIZ.
TEST_P(SignalWithTheEditorOpen, NoEditorIsLeftAndWhatItSavedIsKept) {
    const bool hang_up = GetParam();
    holding_editor();
    PtyTerminal t(options({"upload"}));
    ASSERT_NE(await_prompt(t, "-- Tag --"), 0) << t.dump();
    t.send("e");
    ASSERT_TRUE(t.pump_until([&] { return editor_pid() != 0; }, 10s)) << t.dump();
    const pid_t editor = editor_pid();
    if (hang_up) {
        t.signal_foreground(SIGHUP);
    } else {
        t.signal(SIGTERM);
    }
    ASSERT_EQ(t.wait_exit(10s), hang_up ? 128 + SIGHUP : 128 + SIGTERM) << t.dump();

    EXPECT_EQ(config_.read("marks"), "ended\n");
    EXPECT_TRUE(::kill(editor, 0) != 0 && errno == ESRCH) << "the editor still runs";
    EXPECT_EQ(work_.read("FILE_ID.DIZ"), "Description\r\n-- Tag --\r\nSaved before the end\r\n");
    EXPECT_TRUE(std::filesystem::is_empty(tmp_.path())) << "the private copy is gone";
    EXPECT_EQ(t.stty(), t.initial_stty());
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWithTheEditorOpen, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "HangUp" : "Sigterm"; });

// edit's own failure stays on the screen until a key is pressed; then the preview comes back.
TEST_F(EditorRun, AFailureOfEditStaysOnTheScreenUntilAKey) {
    holding_editor();
    // A short fixed name, so the message fits one row whatever TMPDIR is.
    const std::string nowhere = "/nonexistent/no such folder";
    ASSERT_FALSE(std::filesystem::exists(nowhere));
    PtyTerminal t(options({"upload"}, {"TMPDIR=" + nowhere}));
    ASSERT_NE(await_prompt(t, "-- Tag --"), 0) << t.dump();
    t.send("e");
    const std::string failure = "edit: cannot make a temporary copy in " + nowhere;
    ASSERT_TRUE(t.pump_until([&] { return row_with(t, "press any key") != 0; }, 10s)) << t.dump();
    t.pump_until([] { return false; }, 500ms);
    EXPECT_NE(row_with(t, failure), 0) << "still there: " << t.dump();
    EXPECT_EQ(editor_pid(), 0);

    t.send("x");
    ASSERT_TRUE(t.pump_until([&] { return row_with(t, failure) == 0; }, 10s)) << t.dump();
    ASSERT_NE(await_prompt(t, "-- Tag --"), 0) << t.dump();
    t.send("\x1b");
    EXPECT_EQ(t.wait_exit(10s), 0) << t.dump();
}

}  // namespace
}  // namespace velmor::testing
