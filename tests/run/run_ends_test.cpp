// Whole runs that go wrong the way they do on a real machine, walked through run_velmor with
// stand-ins that act on real archives as the companion commands would (and that can fail): what
// each end leaves in the folder, the last status line and the exit code.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "run/driver.h"
#include "support/host_fixture.h"
#include "support/memory_console.h"
#include "support/recording_runner.h"
#include "support/scratch_folder.h"
#include "support/zip_stand_in.h"

namespace velmor {
namespace {

using namespace std::chrono_literals;
using testing::ZipContents;

const ZipContents kUpload{{{"README.TXT", "Read me\r\n"}, {"FILE_ID.DIZ", "Desc\r\n"}}, ""};

// A run's folders: the current folder "work" with UPLOAD.ZIP and the file INSERT.LST names, the
// configuration folder "cfg" beside it with all four support files; the extractor and the
// archiver act as the companions would.
class RunBench {
  public:
    RunBench() {
        folder.make_folder("work");
        config("TAG.1", "Tag\r\n");
        config("TAG.2", "Stand-by\r\n");
        config("COMMENT.TXT", "Comment\r\n");
        config("INSERT.LST", "BOARD.NFO\r\n");
        folder.write("work/board.nfo", "Board\r\n");
        testing::write_zip(work("UPLOAD.ZIP"), kUpload);
        run.runner.act = [this](const std::string& line) {
            if (line.starts_with("PKUNZIP ")) {
                testing::act_as_extractor(line);
            }
            if (on_command) {
                on_command(line);
            }
        };
    }

    void config(const std::string& name, const std::string& bytes) {
        folder.write(config_folder + "/" + name, bytes);
    }
    std::filesystem::path work(const std::string& name) const { return folder / ("work/" + name); }

    int run_velmor(const std::string& tail) {
        const testing::InFolder in(folder / "work");
        return velmor::run_velmor(run.host, tail, {"VELMOR=..\\" + config_folder});
    }

    std::string last_status_line() const { return testing::last_status_line(run.screen()); }

    testing::ScratchFolder folder;
    std::string config_folder = "cfg";
    testing::HostFixture<testing::ActingRunner> run;
    std::function<void(const std::string& line)> on_command;
};

const std::string kKept = "; the description was kept in FILE_ID.DIZ";
const std::string kTagged = "Desc\r\nTag\r\n";  // the working copy after the final append

TEST(RunEnds, WhatEachEndLeavesBehind) {
    const struct {
        const char* what;
        std::function<void(RunBench&)> arrange;
        const char* tail;
        int exit_code;
        std::string last_status;  // empty: the closing screen
        int archiver_runs;
        std::optional<std::string> left;  // FILE_ID.DIZ afterwards; nothing: gone
        bool archive_changed;
    } cases[] = {
        {"all goes well", [](RunBench&) {}, "upload /np", 0, "", 2, std::nullopt, true},
        {"a blank in the configuration folder",
         [](RunBench& b) {
             b.config_folder = "my cfg";
             for (const char* name : {"TAG.1", "TAG.2", "COMMENT.TXT", "INSERT.LST"}) {
                 b.config(name, b.folder.read(std::string("cfg/") + name));
             }
         },
         "upload /np", 0, "", 2, std::nullopt, true},
        // The archiver fails (a full disk, interrupted, any failure) and leaves the archive.
        {"the update fails", [](RunBench& b) { b.run.runner.archiver_fails_at = 1; }, "upload /np",
         1, "\xFE UPLOAD.ZIP lacks the new FILE_ID.DIZ" + kKept, 1, kTagged, false},
        {"adding the listed files fails", [](RunBench& b) { b.run.runner.archiver_fails_at = 2; },
         "upload /np", 1, "\xFE UPLOAD.ZIP lacks BOARD.NFO of INSERT.LST" + kKept, 2, kTagged,
         true},
        {"a comment over 65,535 bytes",
         [](RunBench& b) { b.config("COMMENT.TXT", std::string(65536, 'c')); }, "upload /np", 1,
         "\xFE UPLOAD.ZIP lacks the new FILE_ID.DIZ" + kKept, 1, kTagged, false},
        {"a read-only archive", [](RunBench& b) { ::chmod(b.work("UPLOAD.ZIP").c_str(), 0444); },
         "upload /np", 1, "\xFE UPLOAD.ZIP lacks the new FILE_ID.DIZ" + kKept, 1, kTagged, false},
        {"a broken archive: no description is extracted, the tag lines alone are kept",
         [](RunBench& b) { b.folder.write("work/UPLOAD.ZIP", "PK\x03\x04 and nothing after"); },
         "upload /np", 1,
         "\xFE UPLOAD.ZIP is no ZIP archive that can be read (Not a zip archive)" + kKept, 1,
         "Tag\r\n", false},
        {"the archive gone before the archiver runs",
         [](RunBench& b) {
             b.on_command = [&b](const std::string& line) {
                 if (line.starts_with("PKUNZIP ")) {
                     std::filesystem::remove(b.work("UPLOAD.ZIP"));
                 }
             };
         },
         "upload /np", 1, "\xFE UPLOAD.ZIP is gone" + kKept, 0, kTagged, false},
        {"a description over 1 MiB",
         [](RunBench& b) {
             testing::write_zip(b.work("UPLOAD.ZIP"),
                                {{{"FILE_ID.DIZ", std::string((1U << 20) + 1, 'd')}}, ""});
         },
         "upload /np", 1,
         "\xFE FILE_ID.DIZ is over 1 MiB (1048577 bytes); UPLOAD.ZIP was not changed", 0,
         std::string((1U << 20) + 1, 'd'), false},
        // Ends that once said nothing.
        {"a support file that is a folder",
         [](RunBench& b) {
             std::filesystem::remove(b.folder / "cfg/TAG.2");
             b.folder.make_folder("cfg/TAG.2");
         },
         "upload /np", 1, "\xFE Path/File access error: ..\\cfg\\TAG.2", 0, std::nullopt, false},
        {"a tag line over 32,767 characters",
         [](RunBench& b) { b.config("TAG.1", std::string(32768, 't')); }, "upload /np", 1,
         "\xFE Line too long: ..\\cfg\\TAG.1", 0, "Desc\r\n", false},
        {"an archive name no file can have", [](RunBench&) {}, "a[1] /np", 1,
         "\xFE Bad file name: A[1].ZIP", 0, std::nullopt, false},
        {"a read-only FILE_ID.DIZ",
         [](RunBench& b) {
             b.folder.write("work/FILE_ID.DIZ", "Old\r\n");
             ::chmod(b.work("FILE_ID.DIZ").c_str(), 0444);
         },
         "upload /np", 1, "\xFE Path/File access error: FILE_ID.DIZ", 0, "Old\r\n", false},
        // FILE_ID.DIZ cannot be created: the final append's way on would meet it again.
        {"the current folder removed while the extractor runs",
         [](RunBench& b) {
             b.on_command = [&b](const std::string& line) {
                 if (line.starts_with("PKUNZIP ")) {
                     std::filesystem::remove_all(b.folder / "work");
                 }
             };
         },
         "upload /np", 1, "\xFE File not found: FILE_ID.DIZ", 0, std::nullopt, false},
        // The system's own status lines.
        {"TAG.1 missing", [](RunBench& b) { std::filesystem::remove(b.folder / "cfg/TAG.1"); },
         "upload /np", 1, "\xFE ..\\cfg\\TAG.1 doesn't exist!", 0, std::nullopt, false},
        {"ESC", [](RunBench& b) { b.run.mc.keys->press(500ms, "\x1b"); }, "upload", 0, "", 0,
         "Desc\r\n", false},
    };
    for (const auto& c : cases) {
        RunBench b;
        c.arrange(b);
        const std::string before = b.folder.read("work/UPLOAD.ZIP");
        EXPECT_EQ(b.run_velmor(c.tail), c.exit_code) << c.what;
        EXPECT_EQ(b.run.runner.archiver_runs, c.archiver_runs) << c.what;
        const bool closing = testing::row_text(b.run.screen(), 4) ==
                             "   Thanks for using the program and I hope you enjoyed it...";
        EXPECT_EQ(closing, c.last_status.empty() && c.exit_code == 0 && c.archive_changed)
            << c.what;
        if (!c.last_status.empty()) {
            EXPECT_EQ(b.last_status_line(), c.last_status) << c.what;
        }
        const std::filesystem::path description = b.work("FILE_ID.DIZ");
        EXPECT_EQ(std::filesystem::exists(description), c.left.has_value()) << c.what;
        if (c.left && std::filesystem::exists(description)) {
            EXPECT_EQ(b.folder.read("work/FILE_ID.DIZ"), *c.left) << c.what;
        }
        if (!c.archive_changed) {
            EXPECT_EQ(b.folder.exists("work/UPLOAD.ZIP") ? b.folder.read("work/UPLOAD.ZIP") : "",
                      b.folder.exists("work/UPLOAD.ZIP") ? before : "")
                << c.what;
        }
        EXPECT_EQ(b.run.files.count(), 0U) << c.what;
    }
}

// The archive a complete run leaves: the description with its tag line, the comment as the
// archiver stores it, the listed file, and nothing else changed.
TEST(RunEnds, ACompleteRunUpdatesTheArchive) {
    RunBench b;
    b.config("COMMENT.TXT", "Comment\r\n\x1aSAUCE");
    ASSERT_EQ(b.run_velmor("upload /np"), 0);
    const std::optional<ZipContents> archive = testing::read_zip(b.work("UPLOAD.ZIP"));
    ASSERT_TRUE(archive);
    const ZipContents expected{
        {{"README.TXT", "Read me\r\n"}, {"FILE_ID.DIZ", kTagged}, {"BOARD.NFO", "Board\r\n"}},
        "Comment\r\n"};
    EXPECT_EQ(*archive, expected);
}

// With COMSPEC a command line may have 124 characters at most: every line of the run is checked
// before the first one runs, so a run that could not put the description back extracts nothing.
TEST(RunEnds, ALineTooLongForTheInterpreterEndsTheRunBeforeAnyCommand) {
    RunBench b;
    const std::string name(95, 'A');  // the update line: "PKZIP -k " + name + ".ZIP ..." > 124
    testing::write_zip(b.work(name + ".ZIP"), kUpload);
    b.run.runner.limit = kMaxCommandLine;
    EXPECT_EQ(b.run_velmor(name + " /np"), 1);
    EXPECT_TRUE(b.run.runner.lines.empty());
    EXPECT_TRUE(b.last_status_line().starts_with("\xFE command line too long: PKZIP -k " + name))
        << b.last_status_line();
    EXPECT_EQ(b.run.runner.checked,
              (std::vector<std::string>{
                  "PKUNZIP " + name + ".ZIP FILE_ID.DIZ",
                  "PKZIP -k " + name + ".ZIP FILE_ID.DIZ -z<..\\cfg\\COMMENT.TXT"}));
}

}  // namespace
}  // namespace velmor
