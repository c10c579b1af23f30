#include "tools/name_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "support/scratch_folder.h"

namespace velmor {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(NameListTest, ReadsOneNameALineWithAnyLineEnd) {
    EXPECT_THAT(parse_name_list("A.TXT\r\nB.TXT\nC.TXT\rD.TXT"),
                ElementsAre("A.TXT", "B.TXT", "C.TXT", "D.TXT"));
}

TEST(NameListTest, StopsAtCtrlZSkipsBlankLinesAndTrimsBlanks) {
    EXPECT_THAT(parse_name_list("\r\n  A.TXT \t\r\n   \r\n\r\nB.TXT\r\n\x1a"
                                "C.TXT\r\n"),
                ElementsAre("A.TXT", "B.TXT"));
    EXPECT_THAT(parse_name_list("\x1a"), IsEmpty());
    EXPECT_THAT(parse_name_list(""), IsEmpty());
}

TEST(NameListTest, MemberNamesAreTheFileNameInUpperCase) {
    EXPECT_EQ(member_name_for("file_id.diz"), "FILE_ID.DIZ");
    EXPECT_EQ(member_name_for("cfg/Logo.Ans"), "LOGO.ANS");
    EXPECT_EQ(member_name_for("\x84rger.txt"), "\x84RGER.TXT");  // only a-z change, as in DOS
}

TEST(NameListTest, ExpandsWildcardsAndTakesEachFileOnce) {
    const testing::ScratchFolder folder;
    folder.write("one.txt", "1");
    folder.write("Two.Txt", "2");
    folder.write("x.doc", "3");
    const testing::InFolder in(folder.path());

    const InputListing listing = list_input_files({"*.TXT", "ONE.TXT", "NONE.*", "sub\\A.TXT"});

    ASSERT_EQ(listing.files.size(), 2U);
    EXPECT_EQ(listing.files[0].member, "TWO.TXT");
    EXPECT_EQ(listing.files[1].member, "ONE.TXT");
    EXPECT_THAT(listing.warnings,
                ElementsAre("NONE.*: no file matches", "sub\\A.TXT: Path not found"));
}

}  // namespace
}  // namespace velmor
