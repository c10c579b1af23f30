// SPDX-License-Identifier: MIT
#include "textfile/text_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/file_failure.h"
#include "support/scratch_folder.h"
#include "textfile/text_lines.h"

namespace velmor {
namespace {

using testing::InFolder;
using testing::ScratchFolder;
using Lines = std::vector<std::string>;

// Every line the file gives, reading as the system does: an end-of-file test before each line.
Lines read_all(OpenFiles& files, std::string_view name) {
    TextReader reader = TextReader::open(files, name);
    Lines lines;
    while (!reader.at_end()) {
        lines.push_back(reader.read_line());
    }
    reader.close();
    return lines;
}

class TextReaderTest : public ::testing::Test {
  protected:
    Lines read_bytes(std::string_view bytes) {
        folder_.write("T.TXT", bytes);
        return read_all(files_, "T.TXT");
    }
    ScratchFolder folder_;
    InFolder in_{folder_.path()};
    OpenFiles files_;
};

std::string bytes(const char* text, std::size_t size) {
    return {text, size};
}

TEST_F(TextReaderTest, LinesByTheDosRules) {
    const struct {
        std::string file;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"\x1A", {}},
        {"\x1A\r\nAFTER\r\n", {}},
        {"ABC", {"ABC"}},
        {"ABC\r\n", {"ABC"}},
        {"ABC\r\nDEF\r\n", {"ABC", "DEF"}},
        {"A\rB", {"A", "B"}},
        {"A\r\rB", {"A", "", "B"}},
        {"A\r\r\nB", {"A", "", "B"}},
        {"\r\n\r\n", {"", ""}},
        // An LF alone ends a line too, as Linux text has it; CR LF stays one line end.
        {"A\nB\n", {"A", "B"}},
        {"A\nB", {"A", "B"}},
        {"A\nB\r\nC\rD", {"A", "B", "C", "D"}},
        {"A\r\n\nB", {"A", "", "B"}},
        {"A\n\nB", {"A", "", "B"}},
        // An LF directly followed by a CR is one line end too; two of a kind are two.
        {"A\n\rB", {"A", "B"}},
        {"A\n\rB\n\r", {"A", "B"}},
        {"A\n\r\nB", {"A", "", "B"}},
        {"A\n\r\rB", {"A", "", "B"}},
        {"A\r\n\rB", {"A", "", "B"}},
        {"\n\r", {""}},
        {"\n", {""}},
        // NUL bytes are dropped.
        {bytes("A\0B\0\r\n", 6), {"AB"}},
        {bytes("\0", 1), {""}},
        {bytes("A\0\nB", 4), {"A", "B"}},
        // A Ctrl-Z ends the file, also inside a line.
        {"A\x1A", {"A"}},
        {"AB\x1A"
         "CD\r\n",
         {"AB"}},
        {"A\r\x1A\nB", {"A"}},
        {"A\n\x1A\nB", {"A"}},
        {"A\r\n\x1A"
         "B\r\n",
         {"A"}},
        // Blanks and code page 437 bytes stay as they are.
        {"  X  \r\n", {"  X  "}},
        {"\xB0\xFE\xFF\t\r\n", {"\xB0\xFE\xFF\t"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_bytes(c.file), c.lines) << ::testing::PrintToString(c.file);
        // A text held in memory is read by the same rule.
        EXPECT_EQ(text_lines(c.file), c.lines) << ::testing::PrintToString(c.file);
    }
    EXPECT_EQ(files_.count(), 0U);
}

TEST_F(TextReaderTest, LineEndAcrossTheReadBuffer) {
    // The CR and its LF fall on either side of a buffer refill.
    for (std::size_t before : {4095U, 16383U, 16384U, 32767U}) {
        const std::string first(before, 'A');
        EXPECT_EQ(read_bytes(first + "\r\nB\r\n"), (Lines{first, "B"})) << before;
        EXPECT_EQ(read_bytes(first + "\nB\n"), (Lines{first, "B"})) << before;
        EXPECT_EQ(read_bytes(first + "\n\rB\n\r"), (Lines{first, "B"})) << before;
        EXPECT_EQ(read_bytes(first + "\x1A"
                                     "B"),
                  (Lines{first}))
            << before;
    }
}

TEST_F(TextReaderTest, LongestLine) {
    const std::string longest(kMaxLineLength, 'L');
    EXPECT_EQ(read_bytes(longest), (Lines{longest}));
    EXPECT_EQ(read_bytes(longest + "\r\nNEXT"), (Lines{longest, "NEXT"}));
    EXPECT_EQ(read_bytes(longest + std::string(5, '\0') + "\r\n"), (Lines{longest}));
}

TEST_F(TextReaderTest, LineOverTheLimitIsAFailure) {
    folder_.write("LONG.TXT", "SHORT\r\n" + std::string(kMaxLineLength + 1, 'L') + "\r\n");
    TextReader reader = TextReader::open(files_, "long.txt");
    EXPECT_EQ(reader.read_line(), "SHORT");
    try {
        reader.read_line();
        FAIL() << "an over-long line was read";
    } catch (const FileFailure& failure) {
        EXPECT_EQ(failure.kind(), FileError::LineTooLong);
        EXPECT_EQ(failure.name(), "long.txt");
    }
    EXPECT_EQ(files_.count(), 1U);  // the failed step leaves the file open
}

TEST_F(TextReaderTest, ReadingAtTheEndGivesTheEmptyText) {
    folder_.write("ONE.TXT", "ONE\r\n");
    TextReader reader = TextReader::open(files_, "ONE.TXT");
    EXPECT_EQ(reader.read_line(), "ONE");
    EXPECT_TRUE(reader.at_end());
    EXPECT_EQ(reader.read_line(), "");
}

TEST_F(TextReaderTest, ExistenceTestOpensAndCloses) {
    folder_.write("tag.1", "x");
    folder_.make_folder("SUB");
    EXPECT_NO_THROW(test_file_exists(files_, "TAG.1"));
    const struct {
        const char* name;
        FileError kind;
    } failures[] = {
        {"TAG.2", FileError::FileNotFound}, {"NOPE\\TAG.1", FileError::PathNotFound},
        {"SUB", FileError::AccessDenied},   {"*.TXT", FileError::BadFileName},
        {"", FileError::BadFileName},       {"C:\\TAG.1", FileError::PathNotFound},
    };
    for (const auto& f : failures) {
        try {
            test_file_exists(files_, f.name);
            ADD_FAILURE() << "found " << f.name;
        } catch (const FileFailure& failure) {
            EXPECT_EQ(failure.kind(), f.kind) << f.name;
        }
    }
    EXPECT_EQ(files_.count(), 0U);
}

}  // namespace
}  // namespace velmor
