// SPDX-License-Identifier: MIT
#include "zip/zip_handles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

#include "support/scratch_folder.h"

namespace velmor {
namespace {

// A source that counts how often libzip frees it and fails whatever it is asked to read.
class WatchedSource {
  public:
    WatchedSource() { zip_error_init(&error_); }
    ~WatchedSource() { zip_error_fini(&error_); }
    WatchedSource(const WatchedSource&) = delete;
    WatchedSource& operator=(const WatchedSource&) = delete;

    // Every handle made here shares this one object through the user pointer, so frees() adds up
    // all of them; the tests compare running totals.
    ZipSourceHandle make() {
        return ZipSourceHandle(zip_source_function_create(&call, this, nullptr));
    }
    int frees() const { return frees_; }

  private:
    static zip_int64_t call(void* self, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
        auto& source = *static_cast<WatchedSource*>(self);
        switch (cmd) {
            // libzip asks this while creating the source, to learn which commands it may send. The
            // argument list ends at -1.
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                      ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                      ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            // Sent when the last reference to a source goes, so a source counts once however many
            // holders it had.
            case ZIP_SOURCE_FREE:
                ++source.frees_;
                return 0;
            // After a command returns -1, libzip fetches the reason with this one, so it must hand
            // over the stored error.
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&source.error_, data, length);
            // Open, stat, read and close all end here with a read error.
            default:
                zip_error_set(&source.error_, ZIP_ER_READ, EIO);
                return -1;
        }
    }

    zip_error_t error_;
    int frees_ = 0;
};

class ZipHandlesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        int code = 0;
        // With ZIP_CREATE a missing file opens as an empty archive; nothing is on disk until a
        // successful close.
        archive_.reset(zip_open((folder_ / "T.ZIP").c_str(), ZIP_CREATE, &code));
        ASSERT_NE(archive_, nullptr) << code;
    }
    testing::ScratchFolder folder_;
    ZipHandle archive_;
    WatchedSource watched_;
};

TEST_F(ZipHandlesTest, AnAddedSourceIsTheArchivesAndARefusedOneIsFreedAtOnce) {
    // The result is the new member's index, 0 in an empty archive; a refusal is negative.
    ASSERT_EQ(add_zip_member(archive_.get(), "A.TXT", watched_.make(), 0), 0);
    EXPECT_EQ(watched_.frees(), 0) << "the archive holds it";
    // A second member of the same name is refused.
    EXPECT_LT(add_zip_member(archive_.get(), "A.TXT", watched_.make(), 0), 0);
    EXPECT_EQ(watched_.frees(), 1);
    EXPECT_EQ(zip_error_code_zip(zip_get_error(archive_.get())), ZIP_ER_EXISTS);
    archive_.reset();
    EXPECT_EQ(watched_.frees(), 2) << "discarding the archive frees what it took";
}

TEST_F(ZipHandlesTest, AReplacingSourceIsTheArchivesAndARefusedOneIsFreedAtOnce) {
    ASSERT_EQ(add_zip_member(archive_.get(), "A.TXT", watched_.make(), 0), 0);
    // Index 0 is A.TXT, the only member.
    EXPECT_TRUE(replace_zip_member(archive_.get(), 0, watched_.make(), 0));
    EXPECT_EQ(watched_.frees(), 1) << "the replaced data goes, the new data stays";
    // No member has index 7, so this source is refused: one free for the replaced source and one
    // for this make two, and the accepted replacement is still held.
    EXPECT_FALSE(replace_zip_member(archive_.get(), 7, watched_.make(), 0));
    EXPECT_EQ(watched_.frees(), 2);
}

TEST_F(ZipHandlesTest, ASourceNoArchiveIsReadFromIsFreedAndAKeptOneOutlivesTheArchive) {
    zip_error_t error;
    zip_error_init(&error);
    // Opening has to query the source, which fails, so no archive results and the source must be
    // freed by the call.
    EXPECT_EQ(open_zip(watched_.make(), ZIP_RDONLY, &error), nullptr);
    EXPECT_NE(zip_error_code_zip(&error), ZIP_ER_OK);
    zip_error_fini(&error);
    EXPECT_EQ(watched_.frees(), 1);

    const ZipSourceHandle ours = watched_.make();
    // The archive gets a reference of its own. Discarding it drops that one while ours remains, so
    // the count stays at the 1 from the failed open.
    ASSERT_EQ(add_zip_member(archive_.get(), "A.TXT", keep_zip_source(ours.get()), 0), 0);
    archive_.reset();
    EXPECT_EQ(watched_.frees(), 1) << "still ours";
}

TEST_F(ZipHandlesTest, AnArchiveThatCannotBeWrittenStaysWithItsHandle) {
    int code = 0;
    // The folder GONE does not exist, yet opening succeeds; the failure comes only when close_zip
    // tries to write.
    ZipHandle unwritable(zip_open((folder_ / "GONE" / "T.ZIP").c_str(), ZIP_CREATE, &code));
    ASSERT_NE(unwritable, nullptr) << code;
    ASSERT_GE(add_zip_member(unwritable.get(), "A.TXT",
                             ZipSourceHandle(zip_source_buffer(unwritable.get(), "a", 1, 0)), 0),
              0);
    // The handle keeps the archive after a failed close, so its error can still be read below.
    EXPECT_FALSE(close_zip(unwritable));
    ASSERT_NE(unwritable, nullptr);
    EXPECT_NE(zip_error_code_zip(zip_get_error(unwritable.get())), ZIP_ER_OK);

    ASSERT_GE(add_zip_member(archive_.get(), "A.TXT",
                             ZipSourceHandle(zip_source_buffer(archive_.get(), "a", 1, 0)), 0),
              0);
    // A successful close empties the handle, since libzip has then released the archive.
    EXPECT_TRUE(close_zip(archive_));
    EXPECT_EQ(archive_, nullptr);
    EXPECT_TRUE(std::filesystem::exists(folder_ / "T.ZIP"));
}

}  // namespace
}  // namespace velmor
