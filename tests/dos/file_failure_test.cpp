// SPDX-License-Identifier: MIT
#include "dos/file_failure.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "posix/posix_io.h"
#include "support/failure_kind.h"
#include "support/scratch_folder.h"
#include "textfile/delete_file.h"
#include "textfile/open_files.h"

namespace velmor {
namespace {

using testing::failure_kind;
using testing::InFolder;
using testing::ScratchFolder;

// What real system calls that fail on real files come to, through the file layer that makes
// the run's failures of them.
TEST(FileFailureTest, FailedSystemCallsGiveTheDosKinds) {
    ScratchFolder folder;
    folder.write("FILE.TXT", "x");
    folder.write("READONLY.TXT", "x");
    ASSERT_EQ(chmod((folder / "READONLY.TXT").c_str(), 0444), 0);
    folder.make_folder("SUB");
    ASSERT_EQ(symlink("LOOP", (folder / "LOOP").c_str()), 0);
    InFolder in(folder.path());
    OpenFiles files;
    const auto open = [&](const char* name, FileAccess access) {
        return [&files, name, access] { files.open(name, access); };
    };
    const struct {
        const char* what;
        std::function<void()> operation;
        FileError kind;
    } cases[] = {
        {"a missing file", open("MISSING.TXT", FileAccess::Read), FileError::FileNotFound},
        {"a missing folder on the way", open("NOPE\\FILE.TXT", FileAccess::Read),
         FileError::PathNotFound},
        {"a file on the way", open("FILE.TXT\\FILE.TXT", FileAccess::Write),
         FileError::PathNotFound},
        {"a link that leads to itself", open("LOOP", FileAccess::Read), FileError::PathNotFound},
        {"a folder opened for writing", open("SUB", FileAccess::Write), FileError::AccessDenied},
        {"a folder opened for reading", open("SUB", FileAccess::Read), FileError::AccessDenied},
        {"a read-only file opened for writing", open("READONLY.TXT", FileAccess::Write),
         FileError::AccessDenied},
        {"a read-only file deleted", [&] { delete_file(files, "READONLY.TXT"); },
         FileError::AccessDenied},
        {"a missing file deleted", [&] { delete_file(files, "MISSING.TXT"); },
         FileError::FileNotFound},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure_kind(c.operation), c.kind) << c.what;
    }
    EXPECT_EQ(files.count(), 0U);
    EXPECT_EQ(folder.read("READONLY.TXT"), "x");
}

// A write that finds no room: the full device takes nothing.
TEST(FileFailureTest, AWriteWithoutRoomIsADiskFull) {
    const UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    if (!full) {
        GTEST_SKIP() << "no /dev/full here";
    }
    ASSERT_FALSE(write_all(full.get(), "FILE_ID.DIZ\r\n"));
    EXPECT_EQ(file_error_from_errno(errno), FileError::DiskFull);
}

// An open beyond the process's limit of descriptors, in a child process so that the limit holds
// nowhere else: every file of the open-file table is a descriptor of its own.
TEST(FileFailureTest, AnOpenBeyondTheLimitOfDescriptorsIsTooManyFiles) {
    ScratchFolder folder;
    for (int i = 1; i <= 5; ++i) {
        folder.write("FILE" + std::to_string(i) + ".TXT", "");
    }
    InFolder in(folder.path());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A failure made once before: the sanitizers' check of its type, which itself needs
        // descriptors, has its answer at hand when none are left.
        failure_kind([] { OpenFiles().open("MISSING.TXT", FileAccess::Read); });
        // Room for three more descriptors at the most, above those already in use.
        const int lowest_free = dup(0);
        close(lowest_free);
        const rlimit limit{static_cast<rlim_t>(lowest_free + 3),
                           static_cast<rlim_t>(lowest_free + 3)};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            _exit(3);
        }
        OpenFiles files;
        for (int i = 1; i <= 5; ++i) {
            const std::optional<FileError> kind = failure_kind(
                [&] { files.open("FILE" + std::to_string(i) + ".TXT", FileAccess::Read); });
            if (kind) {
                _exit(*kind == FileError::TooManyFiles ? 0 : 10 + static_cast<int>(*kind));
            }
        }
        _exit(2);  // every open went through
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10 on: another kind (10 + its number); 2: no failure; 3: the limit could not be set";
}

// A failure keeps its kind and the name as the system gave it, and says both. (The words of
// every kind as the screen shows them: failure_routing_test.cpp.)
TEST(FileFailureTest, NamesItsKindAndName) {
    const FileFailure failure(FileError::DiskFull, "FILE_ID.DIZ");
    EXPECT_EQ(failure.kind(), FileError::DiskFull);
    EXPECT_EQ(failure.name(), "FILE_ID.DIZ");
    EXPECT_STREQ(failure.what(), "Disk full: FILE_ID.DIZ");
}

// The two orders of a failure's words and name: the run's, and a one-line message's.
TEST(FileFailureTest, WordsAndNameInEitherOrder) {
    EXPECT_EQ(words_and_name(FileError::AccessDenied, "FILE_ID.DIZ"),
              "Path/File access error: FILE_ID.DIZ");
    EXPECT_EQ(name_and_words("UPLOAD.ZIP", FileError::PathNotFound), "UPLOAD.ZIP: Path not found");
    EXPECT_EQ(name_and_words(FileFailure(FileError::BadFileName, "A<B")), "A<B: Bad file name");
}

}  // namespace
}  // namespace velmor
