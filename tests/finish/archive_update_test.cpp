#include "finish/archive_update.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "dos/file_failure.h"
#include "support/phase_bench.h"

namespace velmor {
namespace {

using testing::colours_are;
using testing::PhaseBench;
using testing::row_text;
using Lines = std::vector<std::string>;

const std::string kWithComment =
    "\xFE Re-Zipping UPLOAD.ZIP and updating FILE_ID.DIZ and adding comment...";
const std::string kWithoutComment = "\xFE Re-Zipping UPLOAD.ZIP and updating FILE_ID.DIZ...";
const std::string kAdding = "\xFE Adding files from INSERT.LST...";

// The archiver's command lines and the progress lines, each after an empty line, for every
// combination of the two flags; the working copy is gone afterwards.
TEST(ArchiveUpdate, CommandLinesAndProgressLines) {
    const struct {
        bool no_comment;
        bool no_insert;
        std::string config_dir;
        Lines commands;
        Lines rows;  // from row 1
    } cases[] = {
        {false,
         false,
         "..\\cfg\\",
         {"PKZIP -k UPLOAD.ZIP FILE_ID.DIZ -z<..\\cfg\\COMMENT.TXT",
          "PKZIP UPLOAD.ZIP @..\\cfg\\INSERT.LST"},
         {"", kWithComment, "", kAdding, ""}},
        {true,
         false,
         "..\\cfg\\",
         {"PKZIP -k UPLOAD.ZIP FILE_ID.DIZ", "PKZIP UPLOAD.ZIP @..\\cfg\\INSERT.LST"},
         {"", kWithoutComment, "", kAdding, ""}},
        {false,
         true,
         "..\\cfg\\",
         {"PKZIP -k UPLOAD.ZIP FILE_ID.DIZ -z<..\\cfg\\COMMENT.TXT"},
         {"", kWithComment, ""}},
        {true, true, "..\\cfg\\", {"PKZIP -k UPLOAD.ZIP FILE_ID.DIZ"}, {"", kWithoutComment, ""}},
        {false,
         false,
         "",
         {"PKZIP -k UPLOAD.ZIP FILE_ID.DIZ -z<COMMENT.TXT", "PKZIP UPLOAD.ZIP @INSERT.LST"},
         {"", kWithComment, "", kAdding, ""}},
    };
    for (const auto& c : cases) {
        PhaseBench b;
        b.work("file_id.diz", "Desc\r\n");
        b.state.config_dir = c.config_dir;
        b.state.no_comment = c.no_comment;
        b.state.no_insert = c.no_insert;
        b.state.stage = Stage::FinalTagAppend;
        Lines present;  // FILE_ID.DIZ as each command found it
        b.runner.act = [&](const std::string&) {
            present.push_back(b.work_file("file_id.diz").value_or("missing"));
        };
        update_archive(b.state, b.host);
        const std::string what = "no_comment " + std::to_string(c.no_comment) + ", no_insert " +
                                 std::to_string(c.no_insert) + ", config_dir \"" + c.config_dir +
                                 "\"";
        EXPECT_EQ(b.runner.lines, c.commands) << what;
        EXPECT_EQ(present, Lines(c.commands.size(), "Desc\r\n")) << what;
        const Screen& s = b.screen();
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            const int row = static_cast<int>(i) + 1;
            EXPECT_EQ(row_text(s, row), c.rows[i]) << what << ", row " << row;
            if (!c.rows[i].empty()) {
                EXPECT_TRUE(colours_are(s, row, "7" + std::string(c.rows[i].size() - 1, 'F')));
            }
        }
        EXPECT_EQ(s.cursor(), (Position{static_cast<int>(c.rows.size()), 1})) << what;
        EXPECT_EQ(b.work_file("file_id.diz"), std::nullopt) << what;
        EXPECT_EQ(b.state.stage, Stage::FinalTagAppend) << what << ": no stage of its own";
        EXPECT_EQ(b.files.count(), 0U) << what;
    }
}

// The final deletion in the run: a FILE_ID.DIZ already gone is as good as deleted and the closing
// screen follows; one that cannot be deleted ends the run without a message.
TEST(ArchiveUpdate, TheFinalDeletionInTheRun) {
    const struct {
        const char* what;
        void (*archiver)(const std::filesystem::path& description);
        bool closing_screen;
        bool left;  // FILE_ID.DIZ still there
    } cases[] = {
        {"deleted", [](const std::filesystem::path&) {}, true, false},
        {"already gone", [](const std::filesystem::path& d) { std::filesystem::remove(d); }, true,
         false},
        {"read-only", [](const std::filesystem::path& d) { ::chmod(d.c_str(), 0444); }, false,
         true},
    };
    for (const auto& c : cases) {
        for (const bool edited : {false, true}) {
            PhaseBench b;
            b.work("FILE_ID.DIZ", "Desc\r\n");
            b.config("TAG.1", "Tag\r\n");
            b.config("TAG.2", "Stand-by\r\n");
            // After an E the update runs under PreviewDescription, else under FinalTagAppend.
            b.state.no_pause = !edited;
            b.state.tag_appended = edited;
            b.state.stage = edited ? Stage::PreviewDescription : Stage::FinalTagAppend;
            b.runner.act = [&](const std::string& line) {
                if (line.starts_with("PKZIP UPLOAD.ZIP @")) {
                    c.archiver(b.work_path("FILE_ID.DIZ"));
                }
            };
            b.run_from_review();
            const std::string what = std::string(c.what) + (edited ? ", after E" : ", /NP");
            EXPECT_EQ(b.runner.lines.size(), 2U) << what << ": the update ran once";
            EXPECT_EQ(b.closing_screen_shown(), c.closing_screen) << what;
            EXPECT_EQ(b.work_file("FILE_ID.DIZ").has_value(), c.left) << what;
        }
    }
}

TEST(ArchiveUpdate, AReadOnlyDescriptionIsNotDeleted) {
    PhaseBench b;
    b.work("FILE_ID.DIZ", "Desc\r\n");
    ::chmod(b.work_path("FILE_ID.DIZ").c_str(), 0444);
    const auto failure = b.failure_of(update_archive);
    ASSERT_TRUE(failure) << "deleted";
    EXPECT_EQ(failure->kind(), FileError::AccessDenied);
    EXPECT_EQ(b.runner.lines.size(), 2U) << "the archiver ran before the deletion";
    EXPECT_EQ(b.work_file("FILE_ID.DIZ"), "Desc\r\n");
}

}  // namespace
}  // namespace velmor
