// SPDX-License-Identifier: MIT
#include "tools/common/atomic_replacement.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos_path.h"
#include "dos/folder_index.h"
#include "support/index_enabled.h"
#include "support/scratch_folder.h"
#include "tools/common/tool_error.h"
#include "tools/pkunzip/pkunzip_new_file.h"

namespace velmor {
namespace {

// The old file stays whole until the new one is in place; nothing but the target is left.
TEST(AtomicReplacementTest, ReplacesTheFileAsAWholeAndLeavesNothingBeside) {
    const testing::ScratchFolder folder;
    folder.write("A.TXT", "old");
    chmod((folder / "A.TXT").c_str(), 0640);
    {
        AtomicReplacement out(folder / "A.TXT", "A.TXT", "edit");
        out.write_at(0, "new!", 4);
        EXPECT_EQ(folder.read("A.TXT"), "old");
        const std::string temp = out.temp_path().filename().string();
        EXPECT_EQ(temp.rfind(".A.TXT.edit-", 0), 0U) << temp;
        // Locked by its writer while it is one.
        const int other = open(out.temp_path().c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
        close(other);
        out.commit({});
    }
    EXPECT_EQ(folder.read("A.TXT"), "new!");
    struct stat info {};
    ASSERT_EQ(stat((folder / "A.TXT").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640U);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1);
}

// The folder's names as they are now, sorted.
std::vector<std::string> names_now(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What the companions make, replace and remove is noted in the names a run keeps (so that the
// run they are forked from gets it back): every step leaves them as the folder is, unread.
TEST(AtomicReplacementTest, WhatIsMadeOrRemovedIsNotedInTheNamesKept) {
    const testing::ScratchFolder folder;
    const testing::InFolder in(folder.path());
    folder.write("A.TXT", "old");
    const testing::IndexEnabled enabled;
    ASSERT_NE(folder_index::names(""), nullptr);
    const unsigned long reads = folder_index::reads();
    const auto kept_as_folder = [&](const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(list_dos_folder(""), names_now(folder.path()));
    };
    {
        AtomicReplacement out("A.TXT", "A.TXT", "pkzip");
        kept_as_folder("a temporary file beside");
        out.write_at(0, "new", 3);
        out.commit({});
    }
    kept_as_folder("replaced");
    {
        AtomicReplacement out("new.txt", "new.txt", "pkunzip");
        AtomicReplacement::Finish finish;
        finish.replace = false;
        out.commit(finish);
    }
    kept_as_folder("made anew");
    { const AtomicReplacement abandoned("gone.txt", "gone.txt", "pkunzip"); }
    kept_as_folder("discarded");
    UnnamedFiles unnamed("");
    if (std::optional<UnnamedFiles::File> file = unnamed.create("unnamed.txt", "unnamed.txt")) {
        file->commit();
        kept_as_folder("an unnamed file named");
    }
    EXPECT_EQ(folder_index::reads(), reads);
}

TEST(AtomicReplacementTest, ANewFileDoesNotReplaceOneMadeMeanwhile) {
    const testing::ScratchFolder folder;
    {
        AtomicReplacement out(folder / "A.TXT", "A.TXT", "edit", std::nullopt);
        out.write_at(0, "mine", 4);
        folder.write("A.TXT", "theirs");
        AtomicReplacement::Finish finish;
        finish.replace = false;
        EXPECT_THROW(out.commit(finish), ToolError);
    }
    EXPECT_EQ(folder.read("A.TXT"), "theirs");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1);
}

}  // namespace
}  // namespace velmor
