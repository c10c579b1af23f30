// SPDX-License-Identifier: MIT
#include "review/listing_preview.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/run_files.h"
#include "dos/file_failure.h"
#include "run/driver.h"
#include "support/phase_bench.h"

namespace velmor {
namespace {

using namespace std::chrono_literals;
using testing::colours_are;
using testing::PhaseBench;
using testing::placed;
using testing::prompt_text;
using testing::row_text;

constexpr const char* kHeading = "This is how the FILE_ID.DIZ would look like in PCBoard:";

// The review as the run walks it, SPACE going on as soon as the prompt stands.
void review(PhaseBench& b) {
    b.keys().press(1ms, " ");
    run_steps(b.state, b.host, testing::review_steps());
}

// `n` columns of one colour, for a colour pattern.
std::string cols(char colour, std::size_t n) {
    return std::string(n, colour);
}

// A description or tag file of these lines, each ended by CR LF.
std::string text_file(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line + "\r\n";
    }
    return bytes;
}

TEST(SizeText, DigitsBelowTenMillionThenSevenSignificantDigits) {
    const struct {
        float size;
        const char* text;
    } cases[] = {
        {0.0F, " 0"},
        {7.0F, " 7"},
        {9'999'999.0F, " 9999999"},
        {10'000'000.0F, " 1E+07"},
        {10'000'004.0F, " 1E+07"},
        {10'000'005.0F, " 1.000001E+07"},  // half rounds up
        {12'345'678.0F, " 1.234568E+07"},
        {12'345'650.0F, " 1.234565E+07"},  // trailing zero dropped
        {12'000'000.0F, " 1.2E+07"},
        {16'777'217.0F, " 1.677722E+07"},  // held as 16,777,216
        {99'999'992.0F, " 9.999999E+07"},
        {123'456'789.0F, " 1.234568E+08"},  // held as 123,456,792
        {99'999'997'952.0F, " 1E+11"},      // 9999999.7952 rounds into the next power of ten
        {4'294'967'296.0F, " 4.294967E+09"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(size_text(c.size), c.text) << static_cast<double>(c.size);
    }
}

TEST(DateText, MonthDayAndTheYearsLastTwoDigits) {
    EXPECT_EQ(date_text({1995, 3, 7}), "03-07-95");
    EXPECT_EQ(date_text({2000, 12, 31}), "12-31-00");
    EXPECT_EQ(date_text({2024, 1, 9}), "01-09-24");
}

// Row 3 as it is written: name, then size and date over it at their columns, then the first
// description line over whatever stands from column 34.
TEST(ListingPreview, NameSizeAndDateOnRowThree) {
    const std::string long_name = "A_VERY_LONG_ARCHIVE_NAME_INDEED_X.ZIP";
    const struct {
        const char* what;
        std::string name;
        float size;
        std::string description;
        std::string row3;
        std::string colours;  // from column 1
    } cases[] = {
        {"empty archive", "UPLOAD.ZIP", 0.0F, "",
         placed({{1, "UPLOAD.ZIP"}, {21, " 0 "}, {24, "03-07-95"}}),
         cols('B', 10) + cols('.', 10) + cols('9', 3) + cols('8', 8)},
        {"seven digits", "UPLOAD.ZIP", 9'999'999.0F, "",
         placed({{1, "UPLOAD.ZIP"}, {15, " 9999999 "}, {24, "03-07-95"}}),
         cols('B', 10) + cols('.', 4) + cols('9', 9) + cols('8', 8)},
        {"exponent form over the name's last letter", "UPLOAD.ZIP", 12'345'678.0F, "",
         placed({{1, "UPLOAD.ZI"}, {10, " 1.234568E+07 "}, {24, "03-07-95"}}),
         cols('B', 9) + cols('9', 14) + cols('8', 8)},
        {"long name overwritten by size, date and description", long_name, 0.0F, "Desc\r\n",
         placed({{1, long_name}, {21, " 0 "}, {24, "03-07-95"}, {34, "Desc"}}),
         cols('B', 20) + cols('9', 3) + cols('8', 8) + cols('B', 2) + cols('F', 4)},
    };
    for (const auto& c : cases) {
        PhaseBench b;
        b.state.archive_name = c.name;
        b.state.archive_size = c.size;
        b.work(kDescription, c.description);
        b.config(kTag1, "");
        review(b);
        const Screen& s = b.screen();
        EXPECT_EQ(row_text(s, 1), kHeading) << c.what;
        EXPECT_TRUE(colours_are(s, 1, std::string(55, '3'))) << c.what;
        EXPECT_EQ(row_text(s, 2), "") << c.what;
        EXPECT_EQ(row_text(s, 3), c.row3) << c.what;
        EXPECT_TRUE(colours_are(s, 3, c.colours)) << c.what;
        // Nothing else shown, so the prompt stands right under the name row.
        const int prompt_row = c.description.empty() ? 4 : 5;
        EXPECT_EQ(row_text(s, prompt_row), prompt_text(5)) << c.what;
        EXPECT_EQ(b.state.stage, Stage::PreviewDescription) << c.what;
        EXPECT_EQ(b.files.count(), 0U) << c.what;
    }
}

// Description lines from column 34, the first white and the others grey, each on its own row;
// a line too long for column 34 starts on the next row and wraps at column 80. The tag lines
// follow at column 34 in the colour the description left.
TEST(ListingPreview, DescriptionAndTagLinesFromColumn34) {
    PhaseBench b;
    const std::string fits(47, 'a');
    const std::string too_long = std::string(47, 'b') + "B";
    const std::string wraps = std::string(80, 'c') + "CCCC";
    b.work(kDescription, text_file({"First line", fits, too_long, "", wraps, "  Last  "}));
    b.config(kTag1, text_file({"Tag one", "", "Tag three"}));
    review(b);
    const Screen& s = b.screen();
    const struct {
        int row;
        std::string text;
        std::string colours;
    } rows[] = {
        {3, placed({{1, "UPLOAD.ZIP"}, {21, " 0 "}, {24, "03-07-95"}, {34, "First line"}}),
         std::string(33, '.') + std::string(10, 'F')},
        {4, placed({{34, fits}}), std::string(33, '.') + std::string(47, '7')},
        // The 47 characters ended in column 80 and the line end moved one row only: the next
        // line starts its try on row 5 but, 48 characters long, goes on to column 1 of row 6.
        {5, "", ""},
        {6, too_long, std::string(48, '7')},
        {7, "", ""},  // the empty line
        {8, "", ""},  // where the 84 characters did not fit
        {9, std::string(80, 'c'), std::string(80, '7')},
        {10, "CCCC", "7777"},
        {11, placed({{34, "  Last"}}), std::string(33, '.') + "777777"},
        {12, placed({{34, "Tag one"}}), std::string(33, '.') + "7777777"},
        {13, "", ""},
        {14, placed({{34, "Tag three"}}), std::string(33, '.') + "777777777"},
        {15, "", ""},
        {16, prompt_text(5), testing::prompt_colours()},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(row_text(s, r.row), r.text) << "row " << r.row;
        EXPECT_TRUE(colours_are(s, r.row, r.colours));
    }
    EXPECT_EQ(b.work_file(kDescription),
              text_file({"First line", fits, too_long, "", wraps, "  Last  "}))
        << "the preview only reads the description";
}

// A listing's entry as text rows lays out what the preview draws, row for row: long names under
// the size and date, lines that fill their row, do not fit or wrap, empty lines.
TEST(ListingEntryRows, AreThePreviewsRows) {
    const std::vector<std::vector<std::string>> descriptions = {
        {},
        {"One line"},
        {"First line", std::string(47, 'a'), std::string(48, 'b'), "", std::string(84, 'c'),
         std::string(160, 'd'), "  Last"},
    };
    for (const std::string name : {"UPLOAD.ZIP", "A_VERY_LONG_ARCHIVE_NAME_INDEED_OVER_34.ZIP"}) {
        for (const std::vector<std::string>& lines : descriptions) {
            PhaseBench b;
            b.state.archive_name = name;
            b.state.archive_size = 12'345'678.0F;
            b.work(kDescription, text_file(lines));
            b.config(kTag1, "");
            review(b);
            const std::vector<std::string> rows =
                listing_entry_rows(name, size_text(12'345'678.0F), "03-07-95", lines);
            for (std::size_t i = 0; i < rows.size(); ++i) {
                std::string row = rows[i];
                row.erase(row.find_last_not_of(' ') + 1);
                EXPECT_EQ(row, row_text(b.screen(), 3 + static_cast<int>(i)))
                    << name << ", row " << 3 + i;
            }
            // Nothing more belongs to the entry: the prompt follows, after the empty row its first
            // line end leaves below a finished line.
            const int prompt_row = 3 + static_cast<int>(rows.size()) + (lines.empty() ? 0 : 1);
            EXPECT_EQ(row_text(b.screen(), prompt_row), prompt_text(5)) << name;
        }
    }
}

// The tag lines take the colour the description left: grey after two lines, white after one,
// the date's dark grey after none; after a build from TAG.2 the same, but light cyan when TAG.2
// was empty.
TEST(ListingPreview, TagLinesTakeTheColourTheDescriptionLeft) {
    const std::string long_line(60, 's');
    const struct {
        const char* what;
        std::optional<std::string> description;  // nothing: FILE_ID.DIZ is missing
        std::string tag2;
        std::vector<std::string> shown;  // description lines, from row 3 at column 34
        char tag_colour;
    } cases[] = {
        {"empty description", "", "unused\r\n", {}, '8'},
        {"one line", "One\r\n", "unused\r\n", {"One"}, 'F'},
        {"two lines", "One\r\nTwo\r\n", "unused\r\n", {"One", "Two"}, '7'},
        {"built from an empty TAG.2", std::nullopt, "", {}, 'B'},
        {"built from one line", std::nullopt, "Stand-by\r\n", {"Stand-by"}, 'F'},
        {"built from two lines, none cut",
         std::nullopt,
         "Stand-by\r\n" + long_line,
         {"Stand-by", long_line},
         '7'},
    };
    for (const auto& c : cases) {
        PhaseBench b;
        if (c.description) {
            b.work(kDescription, *c.description);
        }
        b.config(kTag1, "Tag one\r\nTag two\r\n");
        b.config(kTag2, c.tag2);
        review(b);
        const Screen& s = b.screen();
        int row = 3;
        for (const std::string& line : c.shown) {
            if (line.size() > 47) {
                ++row;  // too long for column 34: from column 1 of the next row
                EXPECT_EQ(row_text(s, row), line) << c.what;
            } else {
                EXPECT_EQ(row_text(s, row).substr(33), line) << c.what;
            }
            EXPECT_TRUE(colours_are(
                s, row, std::string(line.size() > 47 ? 0 : 33, '.') + (row == 3 ? 'F' : '7')))
                << c.what;
            ++row;
        }
        for (const char* tag : {"Tag one", "Tag two"}) {
            EXPECT_EQ(row_text(s, row).substr(33), tag) << c.what << ", row " << row;
            EXPECT_TRUE(colours_are(s, row, std::string(33, '.') + std::string(7, c.tag_colour)))
                << c.what;
            ++row;
        }
        EXPECT_EQ(row_text(s, row + 1), prompt_text(5)) << c.what;
        if (!c.description) {
            EXPECT_EQ(b.work_file(kDescription), text_file(c.shown))
                << c.what << ": the lines of TAG.2 exactly, without the tag lines";
        }
        EXPECT_EQ(b.state.stage, Stage::PreviewDescription) << c.what;
        EXPECT_EQ(b.files.count(), 0U) << c.what;
    }
}

// The window is rows 3 to 22: longer entries scroll in it under the heading, the name row going
// first, and the prompt then stands on row 23.
TEST(ListingPreview, LongEntriesScrollUnderTheHeading) {
    const struct {
        int description_lines;  // plus two tag lines
        const char* row3;       // at column 34
        int prompt_row;
    } cases[] = {
        {0, "Tag 1", 6},
        {17, "Line 01", 23},  // the last tag line on row 21
        {18, "Line 02", 23},  // the last tag line on row 22: its line end scrolls
        {40, "Line 24", 23},  // the last 19 of 42 lines on rows 3 to 21
    };
    for (const auto& c : cases) {
        PhaseBench b;
        std::vector<std::string> lines;
        for (int i = 1; i <= c.description_lines; ++i) {
            lines.push_back((i < 10 ? "Line 0" : "Line ") + std::to_string(i));
        }
        b.work(kDescription, text_file(lines));
        b.config(kTag1, "Tag 1\r\nTag 2\r\n");
        review(b);
        const Screen& s = b.screen();
        const int n = c.description_lines;
        EXPECT_EQ(row_text(s, 1), kHeading) << n;
        EXPECT_EQ(row_text(s, 2), "") << n;
        EXPECT_EQ(row_text(s, 3).substr(33), c.row3) << n;
        EXPECT_EQ(row_text(s, 3).starts_with("UPLOAD.ZIP"), n + 2 < 20) << n;
        EXPECT_EQ(row_text(s, c.prompt_row - 2).substr(33), "Tag 2") << n;
        EXPECT_EQ(row_text(s, c.prompt_row - 1), "") << n;
        EXPECT_EQ(row_text(s, c.prompt_row), prompt_text(5)) << n;
        EXPECT_EQ(row_text(s, 24), "") << n;
    }
}

// After the E key the tag lines are inside the description: TAG.1 is not read again.
TEST(ListingPreview, AfterTheEditTheTagLinesAreNotShownAgain) {
    PhaseBench b;
    b.state.tag_appended = true;
    b.work(kDescription, "Desc\r\nTag\r\n");
    b.config(kTag1, "Not shown\r\n");
    review(b);
    const Screen& s = b.screen();
    EXPECT_EQ(row_text(s, 4).substr(33), "Tag");
    EXPECT_TRUE(colours_are(s, 4, std::string(33, '.') + "777"));
    EXPECT_EQ(row_text(s, 5), "");
    EXPECT_EQ(row_text(s, 6), prompt_text(5));
}

// A description kept from an earlier run already holds the tag block, which the final append
// will not add again: the preview shows none under it. Part of the block is no block.
TEST(ListingPreview, ADescriptionThatHoldsTheTagBlockShowsItOnce) {
    for (const bool whole : {true, false}) {
        PhaseBench b;
        b.work(kDescription,
               whole ? "Desc\r\nTag one\r\nTag two\r\nEdit\r\n" : "Desc\r\nTag one\r\nEdit\r\n");
        b.config(kTag1, "Tag one\r\nTag two\r\n");
        review(b);
        const Screen& s = b.screen();
        EXPECT_EQ(row_text(s, 6).substr(33), whole ? "Edit" : "Tag one") << whole;
        EXPECT_EQ(row_text(s, 7), whole ? "" : std::string(33, ' ') + "Tag two") << whole;
        EXPECT_EQ(b.files.count(), 0U);
    }
}

TEST(ListingPreview, EachPassDrawsTheScreenAfresh) {
    PhaseBench b;
    b.work(kDescription, "First pass\r\nSecond line\r\n");
    b.config(kTag1, "");
    review(b);
    b.work(kDescription, "Second pass\r\n");
    b.state.tag_appended = true;
    b.keys().press(b.keys().now() + 1ms, " ");
    run_steps(b.state, b.host, testing::review_steps());
    const Screen& s = b.screen();
    EXPECT_EQ(row_text(s, 3).substr(33), "Second pass");
    EXPECT_TRUE(colours_are(s, 3, std::string(33, '.') + std::string(11, 'F')));
    EXPECT_EQ(row_text(s, 4), "");
    EXPECT_EQ(row_text(s, 5), prompt_text(5));
    EXPECT_EQ(row_text(s, 6), "") << "the first pass's prompt is gone";
}

TEST(ListingPreview, ADescriptionThatCannotBeReadIsNoMissingFile) {
    PhaseBench b;
    std::filesystem::create_directory(b.work_path(kDescription));
    b.config(kTag2, "Stand-by\r\n");
    const auto failure = b.failure_of(show_preview);
    ASSERT_TRUE(failure) << "a folder read as the description";
    EXPECT_EQ(failure->kind(), FileError::AccessDenied);
    EXPECT_EQ(b.state.stage, Stage::PreviewDescription);
}

// TAG.2 is opened before FILE_ID.DIZ is created, so a TAG.2 gone since its check leaves no empty
// description behind.
TEST(BuildDescriptionFromTag2, AMissingTag2CreatesNothing) {
    PhaseBench b;
    const auto failure = b.failure_of(build_description_from_tag2);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), FileError::FileNotFound);
    EXPECT_EQ(failure->name(), "..\\cfg\\TAG.2");
    EXPECT_EQ(b.work_file(kDescription), std::nullopt);
}

}  // namespace
}  // namespace velmor
