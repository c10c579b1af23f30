// SPDX-License-Identifier: MIT
#include "textfile/text_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "dos/file_failure.h"
#include "support/sauce_record.h"
#include "support/scratch_folder.h"

namespace velmor {
namespace {

using testing::InFolder;
using testing::sauce_record;
using testing::ScratchFolder;
using testing::with_sauce;

class TextWriterTest : public ::testing::Test {
  protected:
    ScratchFolder folder_;
    InFolder in_{folder_.path()};
    OpenFiles files_;
};

TEST_F(TextWriterTest, WritingCreatesOrEmptiesAndEndsLinesWithCrLf) {
    TextWriter fresh = TextWriter::create(files_, "NEW.TXT");
    fresh.write_line("ONE");
    fresh.write_line("");
    fresh.write_line("  THREE  \xFE");
    fresh.close();
    EXPECT_EQ(folder_.read("NEW.TXT"), "ONE\r\n\r\n  THREE  \xFE\r\n");

    folder_.write("old.txt", "A MUCH LONGER TEXT THAN WHAT COMES\r\n\x1A");
    TextWriter emptied = TextWriter::create(files_, "OLD.TXT");
    emptied.write_line("X");
    emptied.close();
    EXPECT_EQ(folder_.read("old.txt"), "X\r\n");

    TextWriter nothing = TextWriter::create(files_, "EMPTY.TXT");
    nothing.close();
    EXPECT_TRUE(folder_.exists("EMPTY.TXT"));
    EXPECT_EQ(folder_.read("EMPTY.TXT"), "");
}

TEST_F(TextWriterTest, AppendingStartsAtAClosingCtrlZ) {
    const std::string b127(127, 'B');
    const std::string b128(128, 'B');
    const struct {
        const char* what;
        std::optional<std::string> before;  // nothing: the file is missing
        std::string after;                  // once "X" is appended
    } cases[] = {
        {"missing file", std::nullopt, "X\r\n"},
        {"empty file", "", "X\r\n"},
        {"no Ctrl-Z", "A\r\n", "A\r\nX\r\n"},
        {"Ctrl-Z at the end", "A\r\n\x1A", "A\r\nX\r\n"},
        {"first of two Ctrl-Z", "A\r\n\x1A\x1A", "A\r\nX\r\n"},
        {"Ctrl-Z inside the last bytes",
         "A\r\n\x1A"
         "B\x1A"
         "C",
         "A\r\nX\r\n"
         "C"},
        {"bytes behind the Ctrl-Z stay",
         "A\x1A"
         "0123456789",
         "AX\r\n23456789"},
        {"Ctrl-Z first of the last 128", "A\x1A" + b127, "AX\r\n" + b127.substr(2)},
        {"Ctrl-Z before the last 128", "\x1A" + b128, "\x1A" + b128 + "X\r\n"},
        {"only a Ctrl-Z", "\x1A", "X\r\n"},
    };
    for (const auto& c : cases) {
        if (c.before) {
            folder_.write("DESC.TXT", *c.before);
        } else {
            std::filesystem::remove(folder_ / "DESC.TXT");
        }
        TextWriter writer = TextWriter::append(files_, "DESC.TXT");
        writer.write_line("X");
        writer.close();
        EXPECT_EQ(folder_.read("DESC.TXT"), c.after) << c.what;
    }
}

// A SAUCE tail starts with the Ctrl-Z that readers stop at: the lines go before it, and the tail
// stays after them with the text's new size in its record, whole after every line.
TEST_F(TextWriterTest, AppendingBeforeASauceTail) {
    const std::string text = "\xDB Art \xDB\r\n";
    const std::string b200(200, 'B');
    const std::vector<std::string> comments = {"drawn in 1994"};
    const struct {
        const char* what;
        std::string before;
        std::string after_x;   // once "X" is appended
        std::string after_xy;  // and then "Y"
    } cases[] = {
        {"a record", with_sauce(text), with_sauce(text + "X\r\n"), with_sauce(text + "X\r\nY\r\n")},
        {"with comments", with_sauce(text, comments), with_sauce(text + "X\r\n", comments),
         with_sauce(text + "X\r\nY\r\n", comments)},
        {"a CR LF added after it", with_sauce(text) + "\r\n", with_sauce(text + "X\r\n") + "\r\n",
         with_sauce(text + "X\r\nY\r\n") + "\r\n"},
        {"a long text before it", with_sauce(b200 + text), with_sauce(b200 + text + "X\r\n"),
         with_sauce(b200 + text + "X\r\nY\r\n")},
        {"a text without a last line end", with_sauce("Art"), with_sauce("ArtX\r\n"),
         with_sauce("ArtX\r\nY\r\n")},
        {"no Ctrl-Z before the record: after it", text + sauce_record(3),
         text + sauce_record(3) + "X\r\n", text + sauce_record(3) + "X\r\nY\r\n"},
    };
    for (const auto& c : cases) {
        folder_.write("DESC.TXT", c.before);
        TextWriter writer = TextWriter::append(files_, "DESC.TXT");
        writer.write_line("X");
        if (c.before.find('\x1A') != std::string::npos) {
            EXPECT_EQ(folder_.read("DESC.TXT"), c.after_x) << c.what << ": whole after one line";
        }
        writer.write_line("Y");
        writer.close();
        EXPECT_EQ(folder_.read("DESC.TXT"), c.after_xy) << c.what;
    }
}

TEST_F(TextWriterTest, AppendingTwiceKeepsBothLines) {
    for (const char* line : {"ONE", "TWO"}) {
        TextWriter writer = TextWriter::append(files_, "LOG.TXT");
        writer.write_line(line);
        writer.close();
    }
    EXPECT_EQ(folder_.read("LOG.TXT"), "ONE\r\nTWO\r\n");
}

TEST_F(TextWriterTest, RefusedTargets) {
    folder_.make_folder("SUB");
    folder_.write("LOCKED.TXT", "KEEP");
    chmod((folder_ / "LOCKED.TXT").c_str(), 0444);
    const struct {
        const char* name;
        FileError kind;
    } cases[] = {
        {"SUB", FileError::AccessDenied},           {"LOCKED.TXT", FileError::AccessDenied},
        {"NOPE\\NEW.TXT", FileError::PathNotFound}, {"NEW?.TXT", FileError::BadFileName},
        {"A|B.TXT", FileError::BadFileName},
    };
    for (const auto& c : cases) {
        for (bool append : {false, true}) {
            try {
                if (append) {
                    TextWriter::append(files_, c.name);
                } else {
                    TextWriter::create(files_, c.name);
                }
                ADD_FAILURE() << "opened " << c.name;
            } catch (const FileFailure& failure) {
                EXPECT_EQ(failure.kind(), c.kind) << c.name << (append ? " appending" : "");
            }
        }
    }
    EXPECT_EQ(folder_.read("LOCKED.TXT"), "KEEP");
    EXPECT_EQ(files_.count(), 0U);
}

}  // namespace
}  // namespace velmor
