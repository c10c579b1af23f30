// SPDX-License-Identifier: MIT
// The traps of Debian's libzip 1.7.3 that pkzip and pkunzip work around, shown on the library
// itself, so that a newer libzip that no longer has them is noticed. (The tests of the commands
// show the workarounds: pkzip_test.cpp and pkunzip_test.cpp.)
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/scratch_folder.h"
#include "zip/libzip_version.h"
#include "zip/zip_handles.h"

namespace velmor {
namespace {

class LibzipTrapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::string(libzip_version()) != "1.7.3") {
            GTEST_SKIP() << "these traps are those of libzip 1.7.3, this is " << libzip_version();
        }
        int code = 0;
        archive_.reset(zip_open((folder_ / "T.ZIP").c_str(), ZIP_CREATE, &code));
        zip_ = archive_.get();
        ASSERT_NE(zip_, nullptr);
    }
    zip_int64_t add(const char* name, const char* data, zip_flags_t flags = 0) {
        return add_zip_member(zip_, name, source(data), flags);
    }
    ZipSourceHandle source(const char* data) const {
        return ZipSourceHandle(zip_source_buffer(zip_, data, std::strlen(data), 0));
    }
    testing::ScratchFolder folder_;
    ZipHandle archive_;
    zip_t* zip_ = nullptr;
};

TEST_F(LibzipTrapTest, RefusesCommentsThatAreNotAsciiOrUtf8) {
    for (const std::string comment : {"\xb0\xb1\xdb art", "\x1b[1;33m ansi", "eof\x1a"}) {
        EXPECT_EQ(zip_set_archive_comment(zip_, comment.data(),
                                          static_cast<zip_uint16_t>(comment.size())),
                  -1)
            << comment;
        EXPECT_EQ(zip_error_code_zip(zip_get_error(zip_)), ZIP_ER_INVAL);
    }
}

TEST_F(LibzipTrapTest, OverwriteMatchesNamesExactly) {
    ASSERT_GE(add("file_id.diz", "old"), 0);
    ASSERT_GE(add("FILE_ID.DIZ", "new", ZIP_FL_OVERWRITE), 0);
    EXPECT_EQ(zip_get_num_entries(zip_, 0), 2);  // doubled, not replaced
    EXPECT_EQ(zip_name_locate(zip_, "FILE_ID.DIZ", ZIP_FL_NOCASE), 0);
}

TEST_F(LibzipTrapTest, AReplacedMemberKeepsTheOldExtraFields) {
    ASSERT_GE(add("FILE_ID.DIZ", "old"), 0);
    const zip_uint8_t timestamp[5] = {1, 0, 0, 0, 0};
    ASSERT_EQ(zip_file_extra_field_set(zip_, 0, 0x5455, ZIP_EXTRA_FIELD_NEW, timestamp, 5,
                                       ZIP_FL_CENTRAL),
              0);
    ASSERT_TRUE(replace_zip_member(zip_, 0, source("new"), 0));
    EXPECT_EQ(zip_file_extra_fields_count(zip_, 0, ZIP_FL_CENTRAL), 1);
}

TEST_F(LibzipTrapTest, GuessesNamesAsCp437AndConvertsThemUnlessRaw) {
    ASSERT_GE(add("\x8eRGER.TXT", "x", ZIP_FL_ENC_CP437), 0);
    ASSERT_TRUE(close_zip(archive_));
    int code = 0;
    archive_.reset(zip_open((folder_ / "T.ZIP").c_str(), ZIP_RDONLY, &code));
    zip_ = archive_.get();
    ASSERT_NE(zip_, nullptr);
    EXPECT_EQ(std::string(zip_get_name(zip_, 0, 0)), "\xc3\x84RGER.TXT");  // made UTF-8
    EXPECT_EQ(std::string(zip_get_name(zip_, 0, ZIP_FL_ENC_RAW)), "\x8eRGER.TXT");
}

}  // namespace
}  // namespace velmor
