/*
 * Checks the lookup of DOS names in a folder's index: an exact name first, then the first match in
 * byte order, else the name as asked.
 */
#include "tools/folder_index.h"

#include <gtest/gtest.h>

#include "support/scratch_folder.h"

namespace velmor {
namespace {

TEST(FolderIndexTest, FindsNamesAsFindDosEntryDoes) {
    const testing::ScratchFolder folder;
    folder.write("file_id.diz", "");
    folder.write("File_Id.Diz", "");
    folder.write("exact.TXT", "");
    folder.write("EXACT.txt", "");
    FolderIndex index(folder.path());

    EXPECT_EQ(index.find("FILE_ID.DIZ"), folder / "File_Id.Diz");  // the first in byte order
    // EXACT.txt comes earlier in byte order, but the exact name wins.
    EXPECT_EQ(index.find("exact.TXT"), folder / "exact.TXT");
    EXPECT_EQ(index.find("NEW.TXT"), folder / "NEW.TXT");
    folder.write("new.txt", "");
    index.add("new.txt");
    EXPECT_EQ(index.find("NEW.TXT"), folder / "new.txt");
}

}  // namespace
}  // namespace velmor
