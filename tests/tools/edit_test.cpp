// edit: the file found by the DOS rules, the user's editor or the first one found, no shell.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tools/tool_test_support.h"

namespace velmor::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class EditTest : public ToolTest {
  protected:
    // edit() makes this folder the whole PATH, so a bare editor name finds only what the test put
    // here.
    EditTest() { folder_.make_folder("bin"); }

    // A stand-in editor: writes its arguments, one a line, to NAME.args, and appends a line to
    // the file it was given (its last argument).
    void make_editor(const std::string& name, int exit_code = 0) const {
        // The empty second loop leaves $last holding the final argument, the file to edit. The
        // doubled backslashes reach the script's printf as \r\n, so the appended line ends as a
        // DOS line does.
        const std::string script =
            "#!/bin/sh\n"
            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " +
            at(name + ".args").string() +
            "\n"
            "for last in \"$@\"; do :; done\n"
            "printf 'edited by " +
            name +
            "\\r\\n' >> \"$last\"\n"
            "exit " +
            std::to_string(exit_code) + "\n";
        write("bin/" + name, script);
        chmod(at("bin/" + name).c_str(), 0755);
    }

    // Both settings are given on each call, so the editor of whoever runs the tests has no say.
    ProcessResult edit(const std::vector<std::string>& args, std::optional<std::string> visual,
                       std::optional<std::string> editor) const {
        ProcessOptions options;
        options.env["VISUAL"] = std::move(visual);
        options.env["EDITOR"] = std::move(editor);
        options.env["PATH"] = at("bin").string();
        return run(kEdit, args, options);
    }
};

// The two blanks and the tab must yield two arguments and no empty one. EDITOR names a program
// that does not exist, so a run that preferred it would fail.
TEST_F(EditTest, RunsVisualSplitAtBlanksOnTheFileFoundWithoutRegardToCase) {
    make_editor("myeditor");
    write("file_id.diz", "Description\r\n");

    // EDIT FILE_ID.DIZ
    const ProcessResult result =
        edit({"FILE_ID.DIZ"}, at("bin/myeditor").string() + "  --wait\t-n", "other");

    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_THAT(lines_of(read("myeditor.args")), ElementsAre("--wait", "-n", "file_id.diz"));
    EXPECT_EQ(read("file_id.diz"), "Description\r\nedited by myeditor\r\n");
    EXPECT_FALSE(folder_.exists("FILE_ID.DIZ"));
}

TEST_F(EditTest, FindsAProgramNamedInVisualOnThePath) {
    make_editor("myeditor");
    EXPECT_EQ(edit({"A.TXT"}, "myeditor", std::nullopt).exit_code, 0);
    EXPECT_EQ(read("A.TXT"), "edited by myeditor\r\n");
}

TEST_F(EditTest, TakesEditorWhenVisualIsUnsetOrBlank) {
    make_editor("theeditor");
    EXPECT_EQ(edit({"A.TXT"}, std::nullopt, "theeditor").exit_code, 0);
    // Two blanks split into no words, so VISUAL counts as unset and EDITOR is used.
    EXPECT_EQ(edit({"B.TXT"}, "  ", "theeditor").exit_code, 0);
    EXPECT_EQ(read("B.TXT"), "edited by theeditor\r\n");
}

// nano wins although vi was made first, and sensible-editor wins over both once it is there: the
// tool's own order decides. Each run appends, so A.TXT records which editor ran when.
TEST_F(EditTest, FallsBackToTheFirstKnownEditorOnThePath) {
    make_editor("vi");
    make_editor("nano");
    EXPECT_EQ(edit({"A.TXT"}, std::nullopt, "").exit_code, 0);
    EXPECT_EQ(read("A.TXT"), "edited by nano\r\n");
    make_editor("sensible-editor");
    EXPECT_EQ(edit({"A.TXT"}, std::nullopt, std::nullopt).exit_code, 0);
    EXPECT_EQ(read("A.TXT"), "edited by nano\r\nedited by sensible-editor\r\n");
}

TEST_F(EditTest, SaysSoInOneLineWhenThereIsNoEditor) {
    const ProcessResult result = edit({"A.TXT"}, std::nullopt, std::nullopt);

    EXPECT_EQ(result.exit_code, 2);
    EXPECT_THAT(lines_of(result.err), ElementsAre(HasSubstr("edit: no editor found")));
    EXPECT_FALSE(folder_.exists("A.TXT"));
}

TEST_F(EditTest, CreatesAMissingFileUnderTheNameGivenInItsFolder) {
    make_editor("myeditor");
    folder_.make_folder("Cfg");

    // CFG finds the folder Cfg whatever its case, while the new file keeps the case typed.
    EXPECT_EQ(edit({"CFG\\New.Txt"}, "myeditor", std::nullopt).exit_code, 0);

    EXPECT_EQ(read("Cfg/New.Txt"), "edited by myeditor\r\n");
}

TEST_F(EditTest, PassesTheEditorsExitCodeOn) {
    make_editor("failing", 3);
    EXPECT_EQ(edit({"A.TXT"}, "failing", std::nullopt).exit_code, 3);
}

// Splitting at blanks gives the program "myeditor;touch", which is not on the PATH. A shell would
// have ended the command at the semicolon and run myeditor.
TEST_F(EditTest, StartsTheEditorWithoutAShell) {
    make_editor("myeditor");

    const ProcessResult result = edit({"A.TXT"}, "myeditor;touch PWNED", std::nullopt);

    EXPECT_EQ(result.exit_code, 2);
    EXPECT_THAT(lines_of(result.err), ElementsAre(HasSubstr("cannot start the editor")));
    EXPECT_FALSE(folder_.exists("PWNED"));
}

TEST_F(EditTest, RefusesABadNameOrAMissingFolder) {
    make_editor("myeditor");
    EXPECT_THAT(edit({"A+B.TXT"}, "myeditor", std::nullopt).err, HasSubstr("Bad file name"));
    EXPECT_THAT(edit({"NOFOLDER\\A.TXT"}, "myeditor", std::nullopt).err,
                HasSubstr("Path not found"));
}

TEST_F(EditTest, ShowsItsUsageWithMinusH) {
    const ProcessResult result = edit({"-h"}, std::nullopt, std::nullopt);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_THAT(result.out, HasSubstr("Usage: edit FILE"));
}

}  // namespace
}  // namespace velmor::testing
