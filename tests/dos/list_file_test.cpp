// SPDX-License-Identifier: MIT
#include "dos/list_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace velmor {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::InFolder;
using testing::ScratchFolder;

// One reader for the archiver's @LIST and Velmor's check of what the archiver took.
TEST(ListFileTest, NamesOneALine) {
    // Each text is one whole list file, and names is what it must give, in the list's order. The
    // literals break after \x1a because the C or D that follows is a hex digit and would be read
    // into the escape.
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> names;
    } cases[] = {
        {"every kind of line end",
         "A.TXT\r\nB.TXT\nC.TXT\rD.TXT",
         {"A.TXT", "B.TXT", "C.TXT", "D.TXT"}},
        {"blanks around a name dropped", "  A.TXT  \r\n B C.TXT \r\n", {"A.TXT", "B C.TXT"}},
        {"tabs around a name dropped",
         "\tA.TXT\r\nB.TXT\t\r\n \t C.TXT\t \r\n",
         {"A.TXT", "B.TXT", "C.TXT"}},
        {"empty and blank lines skipped", "\r\n\r\n   \r\n\t\r\nA.TXT\r\n\r\n", {"A.TXT"}},
        {"the first Ctrl-Z ends the list",
         "A.TXT\r\nB.TXT\r\n\x1a"
         "C.TXT\r\n\x1a"
         "D.TXT",
         {"A.TXT", "B.TXT"}},
        {"a Ctrl-Z ends the line it stands in",
         "A.TXT\r\nB.TXT\x1a"
         "C.TXT",
         {"A.TXT", "B.TXT"}},
        {"nothing but a Ctrl-Z", "\x1a", {}},
        {"nothing at all", "", {}},
    };
    for (const auto& c : cases) {
        // The matcher compares order and count too, so a row with empty names passes only when the
        // reader gives no names at all.
        EXPECT_THAT(list_file_names(c.text), ElementsAreArray(c.names)) << c.what;
    }
}

// The folder part goes first, up to the last slash or backslash, and what is left is put in upper
// case: cfg/Logo.Ans and cfg\Logo.Ans both give LOGO.ANS.
TEST(ListFileTest, MemberNamesAreTheFileNameInUpperCase) {
    EXPECT_EQ(member_name_for("file_id.diz"), "FILE_ID.DIZ");
    EXPECT_EQ(member_name_for("cfg/Logo.Ans"), "LOGO.ANS");
    EXPECT_EQ(member_name_for("cfg\\Logo.Ans"), "LOGO.ANS");
    EXPECT_EQ(member_name_for("\x84rger.txt"), "\x84RGER.TXT");  // only a-z change, as in DOS
}

// Names resolve against the current folder, so the files and the InFolder must be in place before
// the first call. The InFolder is declared after the ScratchFolder and so is destroyed before it.
TEST(ListFileTest, FilesANameStandsFor) {
    const ScratchFolder folder;
    folder.write("a.txt", "a");
    folder.write("B.TXT", "b");
    folder.write(".hidden.txt", "h");
    folder.write("sub/c.txt", "c");
    const InFolder in(folder.path());

    const FileResult<NamedFiles> one = files_named("SUB\\C.TXT");
    ASSERT_TRUE(one);
    EXPECT_FALSE(one.value().by_wildcard);
    // The path comes back with forward slashes and in the case the disk has, ready for a system
    // call: SUB\C.TXT becomes sub/c.txt.
    EXPECT_THAT(one.value().paths, ElementsAre("sub/c.txt"));

    // A name without a wildcard resolves whether or not there is such a file.
    const FileResult<NamedFiles> missing = files_named("GONE.TXT");
    ASSERT_TRUE(missing);
    EXPECT_THAT(missing.value().paths, ElementsAre("GONE.TXT"));

    const FileResult<NamedFiles> pattern = files_named("*.TXT");
    ASSERT_TRUE(pattern);
    EXPECT_TRUE(pattern.value().by_wildcard);
    // The order is by byte value, B (66) before a (97), though the match ignores case. The dot
    // file and the file in sub are left out.
    EXPECT_THAT(pattern.value().paths, ElementsAre("B.TXT", "a.txt"));
    // A pattern that matches nothing is a success with an empty list, so a caller that needs a
    // file must check for that itself.
    EXPECT_THAT(files_named("*.DOC").value().paths, ElementsAre());

    // A missing folder fails where a missing file does not, and the failure carries the name as it
    // was given, backslash included, instead of a translated path.
    const FileResult<NamedFiles> no_folder = files_named("NOPE\\A.TXT");
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.failure().kind(), FileError::PathNotFound);
    EXPECT_EQ(no_folder.failure().name(), "NOPE\\A.TXT");
    const FileResult<NamedFiles> bad = files_named("A<B.TXT");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.failure().kind(), FileError::BadFileName);
}

// A relative name of a list found from another folder (velmor-area's runs name the archive's);
// a name from the root or with a drive letter stays as it is.
TEST(ListFileTest, RelativeNamesFromTheListsFolder) {
    // An empty folder adds nothing in front, not even a backslash.
    EXPECT_EQ(listed_name("A.TXT", ""), "A.TXT");
    EXPECT_EQ(listed_name("SUB\\A.TXT", ".."), "..\\SUB\\A.TXT");
    EXPECT_EQ(listed_name("\\ETC\\A.TXT", ".."), "\\ETC\\A.TXT");
    EXPECT_EQ(listed_name("/etc/a.txt", ".."), "/etc/a.txt");
    // A drive letter is enough to leave the name alone, even with no backslash after the colon.
    EXPECT_EQ(listed_name("C:A.TXT", ".."), "C:A.TXT");
    // An empty name stays empty; joined to the folder it would turn into a name for the folder
    // itself.
    EXPECT_EQ(listed_name("", ".."), "");

    const ScratchFolder folder;
    folder.write("board.nfo", "b");
    folder.write("work/x", "");
    const InFolder in(folder / "work");
    // The second argument is the folder the name starts from. The result keeps it in front, so
    // ../board.nfo can be opened from work, the current folder, with or without a wildcard in the
    // name.
    const FileResult<NamedFiles> up = files_named("BOARD.NFO", "..");
    ASSERT_TRUE(up);
    EXPECT_THAT(up.value().paths, ElementsAre("../board.nfo"));
    EXPECT_THAT(files_named("*.NFO", "..").value().paths, ElementsAre("../board.nfo"));
}

}  // namespace
}  // namespace velmor
