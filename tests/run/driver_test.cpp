#include "run/driver.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/host.h"
#include "common/run_files.h"
#include "platform/command_runner.h"
#include "platform/console.h"
#include "support/host_fixture.h"
#include "support/memory_console.h"
#include "support/recording_runner.h"
#include "support/scratch_folder.h"
#include "support/zip_stand_in.h"
#include "textfile/open_files.h"

namespace velmor {
namespace {

using testing::row_colours;
using testing::row_text;

using Fixture = testing::HostFixture<>;

void expect_banner(const Screen& s) {
    EXPECT_EQ(row_text(s, 1), "\xFA\xAA\x9D\xA9\xFA Velmor v1.06");
    EXPECT_EQ(row_colours(s, 1, 6), "FA2AFF");
    EXPECT_EQ(row_text(s, 2), "      Coded by Thandrel [Ostrevan]");
    // "      Coded by " white, "Thandrel " light blue, brackets dark grey, name grey.
    EXPECT_EQ(row_colours(s, 2, 34),
              std::string(15, 'F') + std::string(9, '9') + "8" + std::string(8, '7') + "8");
    EXPECT_EQ(row_text(s, 3), "");
}

TEST(Driver, NoArchiveNamedShowsTheUsageLine) {
    for (const char* tail : {"", "     "}) {
        Fixture f;
        EXPECT_EQ(run_velmor(f.host, tail, {}), 0);
        expect_banner(f.screen());
        EXPECT_EQ(row_text(f.screen(), 4), "\xFE Usage: VELMOR FILENAME[.ZIP] [/NP (No Pause)]");
        EXPECT_EQ(row_colours(f.screen(), 4, 3), "7FF");
        EXPECT_EQ(row_text(f.screen(), 5), "");
        EXPECT_EQ(f.screen().cursor(), (Position{5, 1}));
        EXPECT_TRUE(f.runner.lines.empty());
        EXPECT_TRUE(f.mc.keys->restored);
    }
}

// Takes down, in their order, each change of the cursor shape (with the shape it set) and each
// clearing of the screen.
class ShapeAndClearLog : public testing::NullScreen {
  public:
    void attach(const Screen& screen) override { screen_ = &screen; }
    void cursor_shape_changed() override {
        calls.push_back("cursor shape " + std::to_string(screen_->cursor_start()) + "-" +
                        std::to_string(screen_->cursor_stop()));
    }
    void on_clear() override { calls.emplace_back("clear"); }

    std::vector<std::string> calls;

  private:
    const Screen* screen_ = nullptr;
};

TEST(Driver, CursorShapeIsSetBeforeTheScreenIsCleared) {
    auto* log = new ShapeAndClearLog;  // owned by the console
    Console console(std::unique_ptr<ScreenSink>(log), std::make_unique<testing::ScriptedKeys>());
    testing::RecordingRunner runner;
    OpenFiles files;
    Host host = testing::host_on_run_date(console, runner, files);
    run_velmor(host, "", {});
    ASSERT_GE(log->calls.size(), 2U);
    EXPECT_EQ(log->calls[0], "cursor shape 10-11");
    EXPECT_EQ(log->calls[1], "clear");
    EXPECT_EQ(console.screen().cursor_start(), 10);
    EXPECT_EQ(console.screen().cursor_stop(), 11);
}

// The current folder of a whole run on FOO.ZIP, the support files beside it (no VELMOR given):
// an archive the extractor finds nothing in.
class CompleteRunFolder : public testing::ScratchFolder {
  public:
    CompleteRunFolder() {
        write(kTag1, "");
        write(kTag2, "");
        testing::write_zip(*this / "FOO.ZIP", {{{"README.TXT", "Read me"}}, ""});
    }

  private:
    testing::InFolder in_{path()};
};

// The whole phase order on an archive the extractor finds nothing in, with the countdown left to
// run out: the description is made from TAG.2, the archiver runs, the working copy goes.
TEST(Driver, ACompleteRunEndsWithTheClosingScreen) {
    const CompleteRunFolder folder;
    testing::HostFixture<testing::ActingRunner> f;
    EXPECT_EQ(run_velmor(f.host, "foo", {}), 0);
    EXPECT_EQ(f.runner.lines, (std::vector<std::string>{"PKUNZIP FOO.ZIP FILE_ID.DIZ",
                                                        "PKZIP -k FOO.ZIP FILE_ID.DIZ"}));
    EXPECT_EQ(f.mc.keys->now(), std::chrono::seconds(6));
    EXPECT_FALSE(folder.exists(kDescription));
    const Screen& s = f.screen();
    expect_banner(s);
    const char* farewell[] = {
        "   Thanks for using the program and I hope you enjoyed it...",
        "",
        "   I do enjoy getting input from my fellow users. Reach me on any BBS",
        "   listed in the documents, better yet, call my VMB.",
        "",
        "   This program is dedicated to all Ostrevan, who are the best in",
        "   the world. `In Warez We Trust' for there is always a 'Need For Speed'.",
    };
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(row_text(s, 4 + i), farewell[i]) << "row " << 4 + i;
    }
    EXPECT_EQ(row_colours(s, 4, 10), std::string(10, '7'));
    EXPECT_EQ(row_text(s, 11), "");
    EXPECT_EQ(s.cursor(), (Position{11, 1}));
}

TEST(Driver, ArchiveNameGetsZipUnlessItEndsInIt) {
    struct Case {
        const char* tail;
        const char* name;
    };
    for (const Case& c : {Case{"foo", "FOO.ZIP"}, Case{"foo.zip", "FOO.ZIP"},
                          Case{"FOO.ZI", "FOO.ZI.ZIP"}, Case{"A", "A.ZIP"}, Case{".zip", ".ZIP"},
                          Case{"/np", "/NP.ZIP"}, Case{"x.zip.bak", "X.ZIP.BAK.ZIP"}}) {
        Fixture f;
        RunState state;
        start_up(state, f.host, c.tail, {});
        EXPECT_EQ(state.archive_name, c.name);
        EXPECT_EQ(state.version_text, "1.06");
        EXPECT_FALSE(state.tag_appended);
    }
}

// A fault of the program is no way for a run to end: it reaches standard error, after the
// console was given back, and the exit code says so.
TEST(Driver, AFaultOfTheProgramIsReportedAndEndsWithExitCode70) {
    struct FaultyRunner : CommandRunner {
        void check_command_line(std::string_view /*line*/) const override {}
        void run_command(std::string_view /*line*/) override {
            throw std::logic_error("the runner broke");
        }
    };
    const CompleteRunFolder folder;
    testing::HostFixture<FaultyRunner> f;
    ::testing::internal::CaptureStderr();
    const int code = run_velmor(f.host, "foo", {});
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 70);
    EXPECT_EQ(err, "velmor: internal error: the runner broke\n");
    EXPECT_TRUE(f.mc.keys->restored);
}

TEST(Driver, EveryResumePointEntersTheSequenceOnce) {
    std::multiset<ResumePoint> entries;
    for (const PhaseStep& step : phase_sequence()) {
        if (step.entry) {
            entries.insert(*step.entry);
        }
    }
    for (ResumePoint p : {ResumePoint::after_comment_check, ResumePoint::after_insert_list,
                          ResumePoint::after_old_description_removed, ResumePoint::preview_start,
                          ResumePoint::preview_tag_lines, ResumePoint::tag_append_step}) {
        EXPECT_EQ(entries.count(p), 1U);
    }
}

}  // namespace
}  // namespace velmor
