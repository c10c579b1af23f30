// SPDX-License-Identifier: MIT
#include "dos/member_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmor {
namespace {

// Finds which member of an archive a plain file name means. nearest_member_named compares the last
// part of each path in DOS case and returns the index of the match with the fewest folders before
// it, the earliest on a tie, or nothing. is_bare_member_name tells whether a name is plain in that
// sense.
TEST(MemberChoice, TheRootsElseTheNearestFirstAmongEquals) {
    const struct {
        const char* what;
        std::vector<std::string> names;
        std::optional<std::size_t> chosen;
    } cases[] = {
        {"at the root, after deeper ones",
         {"TOOL/SUB/FILE_ID.DIZ", "DOCS/file_id.diz", "File_Id.Diz"},
         2U},
        {"the nearest", {"TOOL/SUB/FILE_ID.DIZ", "README.TXT", "DOCS/FILE_ID.DIZ"}, 2U},
        {"the first among equals",
         {"A/B/FILE_ID.DIZ", "DOCS/FILE_ID.DIZ", "TOOL\\FILE_ID.DIZ"},
         1U},
        {"the first of two at the root", {"FILE_ID.DIZ", "file_id.diz"}, 0U},
        {"backslashes are folders too", {"A\\B\\FILE_ID.DIZ", "C/D/E/FILE_ID.DIZ"}, 0U},
        {"a folder entry of the name is none",
         {"FILE_ID.DIZ/", "FILE_ID.DIZ/X", "A/FILE_ID.DIZ"},
         2U},
        {"a longer or shorter name is none",
         {"FILE_ID.DIZ.BAK", "XFILE_ID.DIZ", "FILE_ID.DI"},
         std::nullopt},
        {"case is DOS case, for a-z only", {"file_id.diz\x84"}, std::nullopt},
        {"no members", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nearest_member_named(c.names, "FILE_ID.DIZ"), c.chosen) << c.what;
    }
    // A byte above 127 matches itself in the wanted name as well, and index 1 wins with no folder
    // against one folder at index 0.
    EXPECT_EQ(nearest_member_named({"x/\x8E.TXT", "\x8E.TXT"}, "\x8E.TXT"), 1U);
}

// Either kind of slash makes a name more than bare, and so does either wildcard, * or ?.
TEST(MemberChoice, ABareNameHasNoFolderAndNoWildcard) {
    EXPECT_TRUE(is_bare_member_name("FILE_ID.DIZ"));
    EXPECT_FALSE(is_bare_member_name("DOCS\\FILE_ID.DIZ"));
    EXPECT_FALSE(is_bare_member_name("docs/file_id.diz"));
    EXPECT_FALSE(is_bare_member_name("*.DIZ"));
    EXPECT_FALSE(is_bare_member_name("FILE_ID.DI?"));
}

}  // namespace
}  // namespace velmor
