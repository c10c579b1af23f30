// SPDX-License-Identifier: MIT
#include "tools/pkunzip/folder_index.h"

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

    EXPECT_EQ(index.find("FILE_ID.DIZ").path, folder / "File_Id.Diz");  // the first in byte order
    EXPECT_EQ(index.find("exact.TXT").path, folder / "exact.TXT");
    EXPECT_TRUE(index.find("exact.TXT").exists);
    const FolderIndex::Entry missing = index.find("NEW.TXT");
    EXPECT_EQ(missing.path, folder / "NEW.TXT");
    EXPECT_FALSE(missing.exists);
    EXPECT_EQ(missing.error, 0);
    folder.write("new.txt", "1234");
    index.add("new.txt");
    const FolderIndex::Entry added = index.find("NEW.TXT");
    EXPECT_EQ(added.path, folder / "new.txt");
    EXPECT_TRUE(added.exists);
    EXPECT_EQ(added.info.st_size, 4);
}

// pkunzip adds a name a member: thousands of them, in any case, each found again as the first in
// byte order of its upper-case form, also once the table has grown.
TEST(FolderIndexTest, KeepsTheFirstOfEachNameAcrossThousandsAdded) {
    const testing::ScratchFolder folder;
    folder.write("m5.txt", "");
    FolderIndex index(folder.path());
    for (int i = 0; i < 5000; ++i) {
        index.add("M" + std::to_string(i) + ".TXT");
    }
    index.add("m7.TXT");  // after "M7.TXT" in byte order: "M7.TXT" stays
    index.add("A7.TXT");
    index.add("a7.txt");
    folder.write("M7.TXT", "");
    folder.write("A7.TXT", "");
    EXPECT_EQ(index.find("m7.txt").path, folder / "M7.TXT");
    EXPECT_EQ(index.find("a7.TXT").path, folder / "A7.TXT");
    EXPECT_EQ(index.find("M5.TXT").path, folder / "M5.TXT");  // "M5.TXT" < "m5.txt"
    EXPECT_EQ(index.find("M4999.txt").path, folder / "M4999.TXT");
    EXPECT_EQ(index.find("M5000.TXT").path, folder / "M5000.TXT");
    EXPECT_FALSE(index.find("M5000.TXT").exists);
}

// Long names fill the index's blocks of names quickly: each one found again whole, also the ones
// that would have run across the end of a block, and one as long as a folder entry's may be.
TEST(FolderIndexTest, FindsLongNamesAcrossItsBlocksOfNames) {
    const testing::ScratchFolder folder;
    FolderIndex index(folder.path());
    const auto name_of = [](int i, char fill) {
        return std::to_string(i) + std::string(static_cast<std::size_t>(180 + i % 60), fill);
    };
    for (int i = 0; i < 2000; ++i) {
        index.add(name_of(i, 'x'));
    }
    index.add(std::string(255, 'L'));
    for (int i = 0; i < 2000; i += 7) {
        EXPECT_EQ(index.find(name_of(i, 'X')).path, folder / name_of(i, 'x')) << i;
    }
    EXPECT_EQ(index.find(std::string(255, 'l')).path, folder / std::string(255, 'L'));
}

}  // namespace
}  // namespace velmor
