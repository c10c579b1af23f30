// The review and the finishing in the run's phase order: preview, countdown, edit loop, final
// append, archive update and closing screen, on the in-memory console.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/run_files.h"
#include "support/phase_bench.h"

namespace velmor {
namespace {

using namespace std::chrono_literals;
using testing::colours_are;
using testing::PhaseBench;
using testing::prompt_text;
using testing::row_text;
using Lines = std::vector<std::string>;

const std::string kUpdate = "PKZIP -k UPLOAD.ZIP FILE_ID.DIZ -z<..\\cfg\\COMMENT.TXT";
const std::string kAddListed = "PKZIP UPLOAD.ZIP @..\\cfg\\INSERT.LST";
const std::string kEdit = "EDIT FILE_ID.DIZ";

// `count` rows from row 3 on: the name row from column 34, the rows under it whole.
Lines description_rows(const Screen& s, int count) {
    Lines rows{row_text(s, 3).substr(33)};
    for (int r = 4; r < 3 + count; ++r) {
        rows.push_back(row_text(s, r));
    }
    return rows;
}

std::string at34(std::string_view text) {
    return testing::placed({{34, text}});
}

void append_to(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::app) << bytes;
}

// Each E appends one tag block before the editor runs; the preview then shows the blocks as part
// of the description, and the final append adds no further one.
TEST(ReviewFlow, EPressedTwiceLeavesTwoTagBlocks) {
    PhaseBench b;
    const std::string long_tag = "This tag line is much longer than forty-five characters";
    const std::string cut_tag = long_tag.substr(0, 45);
    const std::string block = "Tag one\r\n" + cut_tag + "\r\n";
    b.work(kDescription, "Desc\r\n");
    b.config(kTag1, "Tag one\r\n" + long_tag + "\r\n");
    b.keys().press(500ms, "E");
    b.keys().press(1200ms, "e");
    std::vector<Lines> at_edit;  // the preview each editor run left behind
    std::optional<std::string> archived;
    b.runner.act = [&](const std::string& line) {
        if (line == kEdit) {
            at_edit.push_back(description_rows(b.screen(), 7));
            append_to(b.work_path(kDescription), "Edited\r\n");
        } else if (line == kUpdate) {
            archived = b.work_file(kDescription);
        }
    };
    b.run_from_review();
    EXPECT_EQ(b.runner.lines, (Lines{kEdit, kEdit, kUpdate, kAddListed}));
    EXPECT_EQ(archived, "Desc\r\n" + block + "Edited\r\n" + block + "Edited\r\n");
    ASSERT_EQ(at_edit.size(), 2U);
    // First pass: TAG.1 shown whole under the description, so the long line needs a row of its
    // own from column 1.
    EXPECT_EQ(at_edit[0], (Lines{"Desc", at34("Tag one"), "", long_tag, "", prompt_text(5), ""}));
    // Second pass: the cut block and the edit inside the description, nothing after it.
    EXPECT_EQ(at_edit[1], (Lines{"Desc", at34("Tag one"), at34(cut_tag), at34("Edited"), "",
                                 prompt_text(5), ""}));
    EXPECT_EQ(b.keys().now(), 1200ms + 6s) << "the third countdown ran out";
    EXPECT_EQ(b.state.stage, Stage::PreviewDescription) << "the final append did not run";
    EXPECT_EQ(b.work_file(kDescription), std::nullopt);
    EXPECT_TRUE(b.closing_screen_shown());
}

TEST(ReviewFlow, EscLeavesThePreviewAndTheDescriptionAsTheyAre) {
    PhaseBench b;
    b.work(kDescription, "Desc\r\n");
    b.config(kTag1, "Tag\r\n");
    b.keys().press(1500ms, "\x1b");
    EXPECT_EQ(b.run_from_review().run_end(), RunEnd::Aborted);
    const Screen& s = b.screen();
    EXPECT_EQ(description_rows(s, 4), (Lines{"Desc", at34("Tag"), "", prompt_text(4)}));
    EXPECT_TRUE(colours_are(s, 6, testing::prompt_colours()));
    EXPECT_EQ(b.keys().now(), 1500ms);
    EXPECT_TRUE(b.runner.lines.empty());
    EXPECT_EQ(b.work_file(kDescription), "Desc\r\n");
    EXPECT_EQ(b.files.count(), 0U);
}

// SPACE goes on at once; the first progress line of the update stands right under the prompt,
// which ended past the edge of its row.
TEST(ReviewFlow, SpaceGoesOnAtOnceAndTheUpdateFollowsUnderThePrompt) {
    const struct {
        int description_lines;
        int prompt_row;
    } cases[] = {{1, 6}, {30, 23}};
    for (const auto& c : cases) {
        PhaseBench b;
        std::string description;
        for (int i = 1; i <= c.description_lines; ++i) {
            description += "Line " + std::to_string(i) + "\r\n";
        }
        b.work(kDescription, description);
        b.config(kTag1, "Tag\r\n");
        b.keys().press(300ms, " ");
        Lines rows_at_update;
        std::optional<std::string> archived;
        b.runner.act = [&](const std::string& line) {
            if (line == kUpdate) {
                archived = b.work_file(kDescription);
                for (int r = c.prompt_row; r <= c.prompt_row + 2; ++r) {
                    rows_at_update.push_back(row_text(b.screen(), r));
                }
            }
        };
        b.run_from_review();
        EXPECT_EQ(b.keys().now(), 300ms) << c.description_lines;
        EXPECT_EQ(archived, description + "Tag\r\n") << c.description_lines;
        EXPECT_EQ(
            rows_at_update,
            (Lines{prompt_text(5),
                   "\xFE Re-Zipping UPLOAD.ZIP and updating FILE_ID.DIZ and adding comment...",
                   ""}))
            << c.description_lines;
        EXPECT_EQ(b.runner.lines, (Lines{kUpdate, kAddListed})) << c.description_lines;
        EXPECT_EQ(b.state.stage, Stage::FinalTagAppend) << c.description_lines;
        EXPECT_TRUE(b.closing_screen_shown()) << c.description_lines;
    }
}

// TAG.1 was there when the run checked it. Gone later, the run ends wherever the review or the
// finishing needs it, saying which file was missing, and does not rebuild the description from
// TAG.2.
TEST(ReviewFlow, ATag1GoneLaterEndsTheRun) {
    const struct {
        const char* what;
        bool no_pause;
        std::optional<std::string> description;  // nothing: missing
        bool tag1_at_start;
        bool editor_removes_tag1;
        std::vector<std::pair<std::chrono::milliseconds, std::string>> presses;
        Lines commands;
        std::optional<std::string> left;  // FILE_ID.DIZ after the run
        bool closing_screen;
    } cases[] = {
        {"at the preview's tag lines", false, "Desc\r\n", false, false, {}, {}, "Desc\r\n", false},
        {"at the second E",
         false,
         "Desc\r\n",
         true,
         true,
         {{500ms, "E"}, {1000ms, "E"}},
         {kEdit},
         "Desc\r\nTag\r\n",
         false},
        {"during the edit, with no E after it: the final append is not needed",
         false,
         "Desc\r\n",
         true,
         true,
         {{500ms, "E"}},
         {kEdit, kUpdate, kAddListed},
         std::nullopt,
         true},
        {"at the final append", true, "Desc\r\n", false, false, {}, {}, "Desc\r\n", false},
        {"at the final append, no description: an empty one stays",
         true,
         std::nullopt,
         false,
         false,
         {},
         {},
         "",
         false},
    };
    for (const auto& c : cases) {
        PhaseBench b;
        b.state.no_pause = c.no_pause;
        if (c.description) {
            b.work(kDescription, *c.description);
        }
        if (c.tag1_at_start) {
            b.config(kTag1, "Tag\r\n");
        }
        b.config(kTag2, "Stand-by\r\n");
        for (const auto& [at, key] : c.presses) {
            b.keys().press(at, key);
        }
        b.runner.act = [&](const std::string& line) {
            if (line == kEdit && c.editor_removes_tag1) {
                std::filesystem::remove(b.config_path(kTag1));
            }
        };
        const Outcome end = b.run_from_review();
        EXPECT_EQ(b.runner.lines, c.commands) << c.what;
        EXPECT_EQ(b.work_file(kDescription), c.left) << c.what;
        EXPECT_EQ(b.closing_screen_shown(), c.closing_screen) << c.what;
        if (!c.closing_screen) {
            EXPECT_EQ(end.run_end(), RunEnd::Failed) << c.what;
            EXPECT_EQ(b.last_status_line(), "\xFE File not found: ..\\cfg\\TAG.1") << c.what;
        }
        if (!c.closing_screen && !c.no_pause) {
            EXPECT_EQ(row_text(b.screen(), 3).substr(33), "Desc") << c.what;
        }
    }
}

// With /NP the review is skipped: an archive without a description gets one of the tag lines
// alone.
TEST(ReviewFlow, NoPauseSkipsTheReview) {
    PhaseBench b;
    b.state.no_pause = true;
    b.config(kTag1, "Tag one\r\nTag two\r\n");
    std::optional<std::string> archived;
    b.runner.act = [&](const std::string& line) {
        if (line == kUpdate) {
            archived = b.work_file(kDescription);
        }
    };
    b.run_from_review();
    EXPECT_EQ(archived, "Tag one\r\nTag two\r\n");
    EXPECT_EQ(b.keys().now(), 0ms);
    EXPECT_TRUE(b.closing_screen_shown());
}

}  // namespace
}  // namespace velmor
