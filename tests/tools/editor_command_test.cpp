/*
 * Checks how the editor's command line is chosen: the words of VISUAL, else of EDITOR, else the
 * path of a known editor found on the PATH.
 */
#include "tools/editor_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/scratch_folder.h"

namespace velmor {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(EditorCommandTest, SplitsASettingAtBlanks) {
    EXPECT_THAT(split_at_blanks("  code  --wait\t-n "), ElementsAre("code", "--wait", "-n"));
    EXPECT_THAT(split_at_blanks(" \t "), IsEmpty());
}

TEST(EditorCommandTest, PrefersVisualThenEditorThenTheKnownEditors) {
    const testing::ScratchFolder folder;
    folder.write("nano", "#!/bin/sh\n");
    chmod((folder / "nano").c_str(), 0755);
    // Without its execute bit, vi is no candidate.
    folder.write("vi", "not executable");
    // The first folder does not exist, so the search must go on to the next.
    const std::string path = "/nonexistent:" + folder.path().string();
    EXPECT_THAT(editor_command("joe -x", "vim", path.c_str()), ElementsAre("joe", "-x"));
    EXPECT_THAT(editor_command(" ", "vim", path.c_str()), ElementsAre("vim"));
    EXPECT_THAT(editor_command(nullptr, nullptr, path.c_str()),
                ElementsAre((folder / "nano").string()));
    // An empty list tells the caller that there is no editor.
    EXPECT_THAT(editor_command(nullptr, "", "/nonexistent"), IsEmpty());
}

}  // namespace
}  // namespace velmor
