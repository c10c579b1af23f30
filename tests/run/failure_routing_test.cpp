// SPDX-License-Identifier: MIT
#include "run/failure_routing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "common/host.h"
#include "common/status_line.h"
#include "dos/file_failure.h"
#include "support/host_fixture.h"
#include "support/memory_console.h"

namespace velmor {
namespace {

using namespace std::chrono_literals;
using testing::row_colours;
using testing::row_text;

using Fixture = testing::HostFixture<>;

TEST(FailureRouting, EachStageHasItsStatusLineFlagAndContinuation) {
    const struct {
        Stage stage;
        const char* status;  // row 1 after the routing; empty: nothing shown
        std::optional<ResumePoint> go_on_at;
        bool no_comment;
        bool no_insert;
    } cases[] = {
        {Stage::RemoveOldDescription, "", ResumePoint::after_old_description_removed, false, false},
        // The way on ends the run without the update; the missing file is named here.
        {Stage::FinalTagAppend, "\xFE File not found:  EXTRA.TXT", ResumePoint::tag_append_step,
         false, false},
        {Stage::ArchiveCheck, "\xFE UPLOAD.ZIP doesn't exist!", std::nullopt, false, false},
        {Stage::ExtractedCheck, "\xFE No FILE_ID.DIZ found... Created one...",
         ResumePoint::preview_start, false, false},
        {Stage::Tag1Check, "\xFE C:\\CFG\\TAG.1 doesn't exist!", std::nullopt, false, false},
        {Stage::Tag2Check, "\xFE C:\\CFG\\TAG.2 doesn't exist!", std::nullopt, false, false},
        {Stage::CommentCheck, "\xFE C:\\CFG\\COMMENT.TXT doesn't exist! Comment will not be added.",
         ResumePoint::after_comment_check, true, false},
        {Stage::InsertListCheck, "\xFE C:\\CFG\\INSERT.LST doesn't exist! No files will be added.",
         ResumePoint::after_insert_list, false, true},
        {Stage::ListedFilesCheck, "\xFE  EXTRA.TXT doesn't exist!", std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        Fixture f;
        RunState state;
        state.config_dir = "C:\\CFG\\";
        state.archive_name = "UPLOAD.ZIP";
        state.stage = c.stage;
        const Outcome outcome =
            route_file_not_found(state, f.host, FileFailure(FileError::FileNotFound, " EXTRA.TXT"));
        const int stage = static_cast<int>(c.stage);
        EXPECT_EQ(outcome.resume_point(), c.go_on_at) << "stage " << stage;
        EXPECT_EQ(row_text(f.screen(), 1), c.status) << "stage " << stage;
        const bool shown = *c.status != '\0';
        EXPECT_EQ(f.screen().cursor(), (Position{shown ? 2 : 1, 1})) << "stage " << stage;
        if (shown) {
            EXPECT_EQ(row_colours(f.screen(), 1, 4), "7FFF") << "stage " << stage;
        }
        EXPECT_EQ(state.no_comment, c.no_comment) << "stage " << stage;
        EXPECT_EQ(state.no_insert, c.no_insert) << "stage " << stage;
        EXPECT_EQ(state.stage, c.stage) << "the stage keeps its value";
    }
}

TEST(FailureRouting, AnEmptyConfigFolderShowsTheBareName) {
    Fixture f;
    RunState state;
    state.stage = Stage::Tag2Check;
    route_file_not_found(state, f.host, FileFailure(FileError::FileNotFound, "TAG.2"));
    EXPECT_EQ(row_text(f.screen(), 1), "\xFE TAG.2 doesn't exist!");
}

TEST(FailureReport, NamesTheFailureThenWaitsForAFreshKey) {
    Fixture f;
    f.mc.console.print_line("EARLIER OUTPUT");
    f.mc.keys->press(0ms, "x");     // typed before the report: dropped
    f.mc.keys->press(3500ms, " ");  // the key that ends the wait
    f.mc.keys->press(9000ms, "y");  // stays for whoever reads next
    report_failure(f.mc.console, FileFailure(FileError::AlreadyOpen, "FILE_ID.DIZ"),
                   "building FILE_ID.DIZ from TAG.2");
    const Screen& s = f.screen();
    EXPECT_EQ(row_text(s, 1), "EARLIER OUTPUT");
    EXPECT_EQ(row_text(s, 2), "");
    EXPECT_EQ(row_text(s, 3),
              "File already open while building FILE_ID.DIZ from TAG.2 (FILE_ID.DIZ)");
    EXPECT_EQ(row_text(s, 4), "");
    EXPECT_EQ(row_text(s, 5), "Hit any key to return to system");
    EXPECT_EQ(s.cursor(), (Position{6, 1}));
    EXPECT_EQ(f.mc.keys->now(), 3500ms);
    EXPECT_EQ(f.mc.console.poll_key(), "");
    f.mc.keys->wait_for_key(10s);
    EXPECT_EQ(f.mc.console.poll_key(), "y");
}

// Every kind of file failure in the words the screen shows it in: on the status line that ends
// a run, and in the failure report, which with input redirected neither prompts nor waits.
TEST(FailureWords, EachKindOnTheScreen) {
    const struct {
        FileError kind;
        const char* words;
    } cases[] = {
        {.kind = FileError::FileNotFound, .words = "File not found"},
        {.kind = FileError::PathNotFound, .words = "Path not found"},
        {.kind = FileError::BadFileName, .words = "Bad file name"},
        {.kind = FileError::AccessDenied, .words = "Path/File access error"},
        {.kind = FileError::AlreadyOpen, .words = "File already open"},
        {.kind = FileError::TooManyFiles, .words = "Too many files"},
        {.kind = FileError::DiskFull, .words = "Disk full"},
        {.kind = FileError::Locked, .words = "Permission denied"},
        {.kind = FileError::LineTooLong, .words = "Line too long"},
        {.kind = FileError::IoError, .words = "Device I/O error"},
    };
    for (const auto& c : cases) {
        const std::string words = c.words;
        Fixture run_end;
        print_failure_line(run_end.host, FileFailure(c.kind, "FILE_ID.DIZ"));
        EXPECT_EQ(row_text(run_end.screen(), 1), "\xFE " + words + ": FILE_ID.DIZ");
        EXPECT_EQ(row_colours(run_end.screen(), 1, 4), "7FFF") << words;
        EXPECT_EQ(run_end.screen().cursor(), (Position{2, 1})) << words;

        Fixture report;
        report.mc.keys->set_interactive(false);
        report_failure(report.mc.console, FileFailure(c.kind, "C:\\CFG\\TAG.2"), "building");
        const Screen& s = report.screen();
        EXPECT_EQ(row_text(s, 2), words + " while building (C:\\CFG\\TAG.2)");
        EXPECT_EQ(row_text(s, 4), "") << words;
        EXPECT_EQ(s.cursor(), (Position{3, 1})) << words;
        EXPECT_EQ(report.mc.keys->now(), 0ms) << words;
    }
}

}  // namespace
}  // namespace velmor
