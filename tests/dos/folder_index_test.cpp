// SPDX-License-Identifier: MIT
#include "dos/folder_index.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "dos/dos_path.h"
#include "posix/process_spawn.h"
#include "support/index_enabled.h"
#include "support/scratch_folder.h"
#include "textfile/delete_file.h"
#include "textfile/open_files.h"
#include "textfile/rename_file.h"

namespace velmor {
namespace {

using velmor::testing::IndexEnabled;
using velmor::testing::InFolder;
using velmor::testing::ScratchFolder;

std::string found(std::string_view name) {
    return try_resolve_dos_path(name, NameUse::Open).value().string();
}

// A folder is read once: what another program adds behind the run's back is not seen until the
// index is forgotten (after a command), what the run does itself is seen at once.
TEST(FolderIndex, ReadOnceAndKeptUpToDateWithTheRunsOwnChanges) {
    ScratchFolder folder;
    const InFolder in(folder.path());
    folder.write("upload.zip", "archive");
    const IndexEnabled enabled;
    EXPECT_EQ(found("UPLOAD.ZIP"), "upload.zip");

    folder.write("upload.diz", "kept by another program");
    EXPECT_EQ(found("UPLOAD.DIZ"), "UPLOAD.DIZ") << "read again";

    OpenFiles files;
    files.close(files.open("file_id.diz", FileAccess::Write));
    EXPECT_EQ(found("FILE_ID.DIZ"), "file_id.diz");
    rename_file(files, "FILE_ID.DIZ", "old.bak");
    EXPECT_EQ(found("OLD.BAK"), "old.bak");
    EXPECT_EQ(found("FILE_ID.DIZ"), "FILE_ID.DIZ");
    delete_file(files, "OLD.BAK");
    EXPECT_EQ(found("OLD.BAK"), "OLD.BAK");
    EXPECT_EQ(list_dos_folder(""), (std::vector<std::string>{"upload.zip"}));

    folder_index::forget();
    EXPECT_EQ(found("UPLOAD.DIZ"), "upload.diz");
    EXPECT_EQ(list_dos_folder(""), (std::vector<std::string>{"upload.diz", "upload.zip"}));
}

// A file made as a companion makes one, and noted in the index.
void make(const std::string& name) {
    close(open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    folder_index::added("", name);
}

void take_away(const std::string& name) {
    unlink(name.c_str());
    folder_index::removed("", name);
}

// What a companion run in process changes comes back to the run's names, in the order it was
// done, without a read; a companion that cannot say all it did has every folder read again.
TEST(FolderIndex, ChangesOfACompanionInProcessComeBack) {
    struct Case {
        const char* what;
        std::function<int()> companion;  // in the forked process, after its changes are noted
        bool hands_back;                 // what its program did is handed back when it returns
        std::vector<std::string> names;  // the folder's names after it, as the run has them
        bool read_again;
    };
    const std::vector<Case> cases = {
        {"a name made in another case, one taken away",
         [] {
             make("upload.diz");
             take_away("OLD.TXT");
             return 0;
         },
         true,
         {"UPLOAD.ZIP", "upload.diz"},
         false},
        {"made, renamed and made again: the last word on each name",
         [] {
             make(".tmp");
             std::rename(".tmp", "b.zip");
             folder_index::removed("", ".tmp");
             folder_index::added("", "b.zip");
             make(".tmp");
             take_away(".tmp");
             make("OLD.TXT");
             return 0;
         },
         true,
         {"OLD.TXT", "UPLOAD.ZIP", "b.zip"},
         false},
        {"more names than there is room for",
         [] {
             for (int i = 0; i < 2000; ++i) {
                 make(std::string(40, 'n') + std::to_string(i));
             }
             for (int i = 0; i < 2000; ++i) {
                 take_away(std::string(40, 'n') + std::to_string(i));
             }
             make("upload.diz");
             return 0;
         },
         true,
         {"OLD.TXT", "UPLOAD.ZIP", "upload.diz"},
         true},
        {"ended by a signal",
         [] {
             make("upload.diz");
             raise(SIGKILL);
             return 0;
         },
         true,
         {"OLD.TXT", "UPLOAD.ZIP", "upload.diz"},
         true},
        {"ran another program, which may change anything",
         [] {
             folder_index::forget();
             make("upload.diz");
             return 0;
         },
         true,
         {"OLD.TXT", "UPLOAD.ZIP", "upload.diz"},
         true},
        {"returned without handing back",
         [] {
             make("upload.diz");
             return 0;
         },
         false,
         {"OLD.TXT", "UPLOAD.ZIP", "upload.diz"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        const InFolder in(folder.path());
        folder.write("UPLOAD.ZIP", "archive");
        folder.write("OLD.TXT", "old");
        const IndexEnabled enabled;
        EXPECT_EQ(found("UPLOAD.DIZ"), "UPLOAD.DIZ");
        const unsigned long reads = folder_index::reads();
        folder_index::ChangesHandedBack changes;
        changes.expect();
        fork_and_wait(
            [&] {
                changes.note_changes();
                const int status = c.companion();
                if (c.hands_back) {
                    changes.hand_back();
                }
                return status;
            },
            -1, environ);
        changes.apply();
        EXPECT_EQ(list_dos_folder(""), c.names);
        EXPECT_EQ(folder_index::reads(), reads + (c.read_again ? 1 : 0));
    }
}

bool on_ext4(const ScratchFolder& folder) {
    struct statfs system {};
    return statfs(folder.path().c_str(), &system) == 0 && system.f_type == EXT4_SUPER_MAGIC;
}

// `count` empty files in the current folder, a crowded one: their names.
std::vector<std::string> make_files(int count) {
    std::vector<std::string> made;
    for (int i = 0; i < count; ++i) {
        made.push_back("AREA-ARCHIVE-" + std::to_string(i) + ".ZIP");
        close(open(made.back().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    }
    return made;
}

// A large folder read ahead in threads, each its stretch of hash positions, gives every name
// once, as one read would: with thousands of names, and with a few left in a folder that large
// (stretches with no name of their own).
TEST(FolderIndex, ReadAheadGivesTheNamesOfOneRead) {
    ScratchFolder folder;
    if (!on_ext4(folder)) {
        GTEST_SKIP() << "the scratch folder is not on ext4, where folders are read ahead";
    }
    const InFolder in(folder.path());
    std::vector<std::string> made = make_files(6000);
    for (const std::size_t left : {made.size(), std::size_t{3}, std::size_t{0}}) {
        SCOPED_TRACE(std::to_string(left) + " names");
        while (made.size() > left) {
            unlink(made.back().c_str());
            made.pop_back();
        }
        std::sort(made.begin(), made.end());
        const IndexEnabled enabled;
        const unsigned long reads = folder_index::reads();
        {
            const folder_index::ReadAhead ahead("");
            EXPECT_GT(thread_count(), 1U) << "read ahead";
            EXPECT_EQ(list_dos_folder(""), made);
            EXPECT_EQ(thread_count(), 1U) << "its threads gone once it is used";
        }
        EXPECT_EQ(folder_index::reads(), reads + 1);
    }
}

// A folder read ahead before its lock is held is taken only once the lock is, and only if
// nothing changed it since the read began: a name made or gone after the threads read it is
// seen, as it is when the lock never comes.
TEST(FolderIndex, AReadBeforeTheLockIsDroppedWhenTheFolderChanged) {
    ScratchFolder folder;
    if (!on_ext4(folder)) {
        GTEST_SKIP() << "the scratch folder is not on ext4, where folders are read ahead";
    }
    if (!folder_index::queried_times_are_fine()) {
        GTEST_SKIP() << "this kernel's folder times may not show a change: no read before the lock";
    }
    const InFolder in(folder.path());
    const std::vector<std::string> made = make_files(6000);
    struct Case {
        const char* what;
        std::function<void()> change;
        bool held;
        bool changed;
    };
    const Case cases[] = {
        {"nothing changed", [] {}, true, false},
        {"a name made", [&] { close(open("LATE.ZIP", O_WRONLY | O_CREAT | O_CLOEXEC, 0644)); },
         true, true},
        {"a name gone", [&] { unlink("LATE.ZIP"); }, true, true},
        {"a name made, the lock never held",
         [&] { close(open("LATE.ZIP", O_WRONLY | O_CREAT | O_CLOEXEC, 0644)); }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const IndexEnabled enabled;
        const folder_index::ReadAhead ahead("");
        ASSERT_GT(thread_count(), 1U) << "read ahead";
        // The threads are done with the folder before it changes.
        for (int tries = 0; thread_count() > 1 && tries < 5000; ++tries) {
            usleep(1000);
        }
        ASSERT_EQ(thread_count(), 1U);
        c.change();
        if (c.held) {
            folder_index::held("");
            // The run's read ahead once its lock is held: anew where the early one was dropped.
            const folder_index::ReadAhead again("");
            EXPECT_EQ(thread_count() > 1, c.changed) << "read again";
        }
        std::vector<std::string> expected = made;
        if (access("LATE.ZIP", F_OK) == 0) {
            expected.push_back("LATE.ZIP");
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(list_dos_folder(""), expected);
    }
}

// A small folder is not read ahead: it is read when first asked, no thread started for it.
TEST(FolderIndex, ASmallFolderIsReadWhenAsked) {
    ScratchFolder folder;
    const InFolder in(folder.path());
    folder.write("upload.zip", "archive");
    const IndexEnabled enabled;
    const unsigned long reads = folder_index::reads();
    const folder_index::ReadAhead ahead("");
    EXPECT_EQ(thread_count(), 1U);
    EXPECT_EQ(folder_index::reads(), reads);
    EXPECT_EQ(found("UPLOAD.ZIP"), "upload.zip");
    EXPECT_EQ(folder_index::reads(), reads + 1);
}

TEST(FolderIndex, NotKeptUnlessEnabled) {
    ScratchFolder folder;
    const InFolder in(folder.path());
    folder.write("upload.zip", "archive");
    EXPECT_EQ(folder_index::names(""), nullptr);
    EXPECT_EQ(found("UPLOAD.ZIP"), "upload.zip");
    folder.write("upload.diz", "kept");
    EXPECT_EQ(found("UPLOAD.DIZ"), "upload.diz");
}

}  // namespace
}  // namespace velmor
