// SPDX-License-Identifier: MIT
#include "textfile/delete_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "dos/file_failure.h"
#include "support/failure_kind.h"
#include "support/scratch_folder.h"
#include "textfile/open_files.h"

namespace velmor {
namespace {

using testing::failure_kind;
using testing::InFolder;
using testing::ScratchFolder;

// Checks delete_file against real files in scratch folders: which names it accepts, which error it
// reports and what is left on disk afterwards. The first test runs a table of single names, the
// second a wildcard over several files, and the third a name present in several spellings. Each of
// them checks the folder as well as the result, so a deletion that reports an error but still
// removes something is caught.
TEST(DeleteFileTest, DeletesByTheDosRules) {
    const struct {
        const char* what;
        const char* name;
        // Set for every row, even where `name` is another file. Any write bit makes the file
        // deletable, so 0002 passes although its owner may not write, while 0555 counts as
        // read-only.
        mode_t mode;  // of FILE_ID.DIZ
        // No value means that the call must succeed without throwing.
        std::optional<FileError> result;
        bool description_left;
    } cases[] = {
        {"exact name", "FILE_ID.DIZ", 0644, std::nullopt, false},
        {"other case", "file_id.diz", 0644, std::nullopt, false},
        {"in a folder, other case", "..\\WORK\\File_Id.Diz", 0644, std::nullopt, false},
        {"write bit for others only", "FILE_ID.DIZ", 0002, std::nullopt, false},
        {"read-only", "FILE_ID.DIZ", 0444, FileError::AccessDenied, true},
        {"no bits at all", "FILE_ID.DIZ", 0000, FileError::AccessDenied, true},
        {"executable, not writable", "FILE_ID.DIZ", 0555, FileError::AccessDenied, true},
        {"missing", "OLD.DIZ", 0644, FileError::FileNotFound, true},
        {"folder", "SUB", 0644, FileError::AccessDenied, true},
        {"missing folder", "NOPE\\FILE_ID.DIZ", 0644, FileError::PathNotFound, true},
        {"drive letter", "C:FILE_ID.DIZ", 0644, FileError::PathNotFound, true},
        {"bad name", "FILE=ID.DIZ", 0644, FileError::BadFileName, true},
        {"wildcard", "*.DIZ", 0644, std::nullopt, false},
        {"wildcard, no match", "*.ZIP", 0644, FileError::FileNotFound, true},
        {"wildcard matching a folder only", "S?B", 0644, FileError::FileNotFound, true},
    };
    for (const auto& c : cases) {
        // Built anew for each row, since a successful row removes the file the next one needs.
        ScratchFolder folder;
        folder.write("WORK/FILE_ID.DIZ", "D");
        folder.make_folder("WORK/SUB");
        // Makes WORK the current folder, so that bare names resolve there and "..\\WORK\\..." goes
        // up and comes back to the same file.
        InFolder in(folder / "WORK");
        chmod((folder / "WORK/FILE_ID.DIZ").c_str(), c.mode);
        OpenFiles files;
        EXPECT_EQ(failure_kind([&] { delete_file(files, c.name); }), c.result) << c.what;
        EXPECT_EQ(folder.exists("WORK/FILE_ID.DIZ"), c.description_left) << c.what;
        // Holds for every row, including "SUB" and "S?B", which name the folder outright or match
        // it.
        EXPECT_TRUE(folder.exists("WORK/SUB")) << c.what;
    }
}

TEST(DeleteFileTest, WildcardDeletesEveryMatchingFile) {
    ScratchFolder folder;
    folder.write("a.tmp", "");
    folder.write("B.TMP", "");
    folder.write("keep.txt", "");
    // Fits the pattern too, but a wildcard takes files only, so it must survive without causing an
    // error.
    folder.make_folder("dir.tmp");
    OpenFiles files;
    delete_file(files, (folder.path() / "*.TMP").string());
    EXPECT_FALSE(folder.exists("a.tmp"));
    EXPECT_FALSE(folder.exists("B.TMP"));
    EXPECT_TRUE(folder.exists("keep.txt"));
    EXPECT_TRUE(folder.exists("dir.tmp"));
}

// A Linux folder can hold the name in several cases: DOS knew one file, so all of them go, and
// none when one of them cannot.
TEST(DeleteFileTest, EveryCaseOfTheNameGoesOrNone) {
    for (const bool one_read_only : {false, true}) {
        ScratchFolder folder;
        for (const char* name : {"FILE_ID.DIZ", "file_id.diz", "File_Id.Diz"}) {
            folder.write(name, name);
        }
        // Differs only in its extension, to show that the match covers the whole name.
        folder.write("FILE_ID.BAK", "");
        if (one_read_only) {
            // The read-only file is not the spelling that is asked for, so the exact match may go
            // only after its siblings have been checked too.
            chmod((folder / "file_id.diz").c_str(), 0444);
        }
        const InFolder in(folder.path());
        OpenFiles files;
        EXPECT_EQ(failure_kind([&] { delete_file(files, "FILE_ID.DIZ"); }),
                  one_read_only ? std::optional(FileError::AccessDenied) : std::nullopt);
        for (const char* name : {"FILE_ID.DIZ", "file_id.diz", "File_Id.Diz"}) {
            // The flag is also the expected outcome: with one read-only file all three remain,
            // otherwise none does.
            EXPECT_EQ(folder.exists(name), one_read_only) << name;
        }
        EXPECT_TRUE(folder.exists("FILE_ID.BAK"));
    }
}

}  // namespace
}  // namespace velmor
