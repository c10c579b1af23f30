#include "dos/file_failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace velmor {
namespace {

TEST(FileFailureTest, ErrnoBecomesTheDosKind) {
    const struct {
        int err;
        FileError kind;
    } cases[] = {
        {ENOENT, FileError::FileNotFound}, {ENOTDIR, FileError::PathNotFound},
        {ELOOP, FileError::PathNotFound},  {ENAMETOOLONG, FileError::BadFileName},
        {EILSEQ, FileError::BadFileName},  {EACCES, FileError::AccessDenied},
        {EPERM, FileError::AccessDenied},  {EISDIR, FileError::AccessDenied},
        {EROFS, FileError::AccessDenied},  {EMFILE, FileError::TooManyFiles},
        {ENFILE, FileError::TooManyFiles}, {ENOSPC, FileError::DiskFull},
        {EDQUOT, FileError::DiskFull},     {EFBIG, FileError::DiskFull},
        {EAGAIN, FileError::Locked},       {EBUSY, FileError::Locked},
        {EIO, FileError::IoError},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file_error_from_errno(c.err), c.kind) << "errno " << c.err;
    }
}

TEST(FileFailureTest, ReportWords) {
    const struct {
        FileError kind;
        const char* words;
    } cases[] = {
        {FileError::FileNotFound, "File not found"},
        {FileError::PathNotFound, "Path not found"},
        {FileError::AlreadyOpen, "File already open"},
        {FileError::AccessDenied, "Path/File access error"},
        {FileError::Locked, "Permission denied"},
        {FileError::TooManyFiles, "Too many files"},
        {FileError::DiskFull, "Disk full"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(file_error_words(c.kind), c.words);
    }
    const FileFailure failure(FileError::DiskFull, "FILE_ID.DIZ");
    EXPECT_EQ(failure.kind(), FileError::DiskFull);
    EXPECT_EQ(failure.name(), "FILE_ID.DIZ");
    EXPECT_STREQ(failure.what(), "Disk full: FILE_ID.DIZ");
}

}  // namespace
}  // namespace velmor
