// SPDX-License-Identifier: MIT
// velmor-area on real archives with the real velmor and companions, each result read back with
// Info-ZIP's unzip or byte for byte against single runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_terminal.h"
#include "support/listing_reader.h"
#include "support/scratch_folder.h"
#include "support/support_files.h"

namespace velmor::testing {
namespace {

namespace fs = std::filesystem;
using testing::read_dir;
using testing::read_files_bbs;
using testing::ReadEntry;
using namespace std::chrono_literals;

constexpr const char* kFaketime = "/usr/bin/faketime";
const std::string kTags = "-- Uploaded to the Velmor Board --\r\n";
const std::string kComment = "\xC9\xCD\xBB Velmor Board\r\n";

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// The sanitizers' runtime comes after libfaketime's; that is no fault.
std::string clock_pinned() {
    return std::string("ASAN_OPTIONS=verify_asan_link_order=0 ") + kFaketime +
           " --exclude-monotonic -f '1994-08-12 12:00:00' ";
}

// Every file of a folder tree by its path, with its bytes: what a run may not change.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[fs::relative(entry.path(), root).string()] = {std::istreambuf_iterator<char>(in),
                                                                std::istreambuf_iterator<char>()};
        } else {
            files[fs::relative(entry.path(), root).string()] = "<not a file>";
        }
    }
    return files;
}

std::vector<std::string> lines_of(const std::string& text, const std::string& end = "\n") {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t stop = text.find(end, at);
        lines.push_back(text.substr(at, stop == std::string::npos ? std::string::npos : stop - at));
        at = stop == std::string::npos ? text.size() : stop + end.size();
    }
    return lines;
}

class Area : public ::testing::Test {
  protected:
    Area() {
        testing::SupportFiles{
            .tag1 = kTags, .tag2 = "A file without a description.\r\n", .comment = kComment}
            .write_to(config_);
    }

    // An archive of the area, made by Info-ZIP's zip (stored, no extra fields) from these files.
    void archive(const fs::path& folder, const std::string& name,
                 const std::map<std::string, std::string>& files) const {
        ScratchFolder source;
        std::string names;
        for (const auto& [file, bytes] : files) {
            source.write(file, bytes);
            names += " '" + file + "'";
        }
        fs::create_directories((folder / name).parent_path());
        ASSERT_EQ(run_shell("cd " + quoted(source.path()) + " && zip -q -0 -X " +
                            quoted(folder / name) + names)
                      .status,
                  0);
    }

    // velmor-area with these arguments in `folder`, standard output in a pipe (stderr with it).
    ShellResult area(const fs::path& folder, const std::string& arguments,
                     const std::string& before = "") const {
        return run_shell("cd " + quoted(folder) + " && VELMOR=" + quoted(config_.path()) +
                         " PATH=/usr/bin:/bin " + before +
                         quoted(fs::path(binary_dir()) / "velmor-area") + " " + arguments +
                         " </dev/null 2>&1");
    }

    static int exit_status(const ShellResult& result) { return WEXITSTATUS(result.status); }

    // `count` copies A100.ZIP, A101.ZIP ... of one small archive with a description in `folder`;
    // the archive's bytes.
    std::string copies(const fs::path& folder, int count) const {
        archive(work_.path(), "SEED.ZIP", {{"FILE_ID.DIZ", "Seed\r\n"}, {"DATA.TXT", "data\n"}});
        const std::string seed = work_.read("SEED.ZIP");
        fs::remove(work_ / "SEED.ZIP");
        fs::create_directories(folder);
        for (int i = 0; i < count; ++i) {
            std::ofstream(folder / copy_name(i), std::ios::binary) << seed;
        }
        return seed;
    }
    static std::string copy_name(int i) { return "A" + std::to_string(100 + i) + ".ZIP"; }

    // Every copy opens with unzip -t and is either untouched or prepared; how many are prepared.
    static int untouched_or_prepared(const fs::path& folder, int count, const std::string& seed) {
        int prepared = 0;
        for (int i = 0; i < count; ++i) {
            const fs::path path = folder / copy_name(i);
            EXPECT_EQ(run_shell("unzip -tqq " + quoted(path)).status, 0) << path;
            std::ifstream in(path, std::ios::binary);
            if (std::string(std::istreambuf_iterator<char>(in), {}) != seed) {
                ++prepared;
                EXPECT_EQ(run_shell("unzip -p " + quoted(path) + " FILE_ID.DIZ").out,
                          "Seed\r\n" + kTags)
                    << path;
            }
        }
        return prepared;
    }

    ScratchFolder config_;
    ScratchFolder work_;
};

// The same archives prepared by velmor-area and by velmor NAME /NP one at a time in their folder
// are byte for byte the same; a second pass rewrites nothing.
TEST_F(Area, PreparesEachArchiveAsASingleRunWould) {
    if (!fs::exists(kFaketime)) {
        GTEST_SKIP() << kFaketime << " is missing (Debian's faketime)";
    }
    // A relative name in INSERT.LST, found from the archive's folder in both.
    config_.write("INSERT.LST", "extras\\board.nfo\r\n");
    // Made once and copied, so that both sides' members carry the same time.
    const fs::path made = work_ / "area";
    archive(made, "DESC.ZIP",
            {{"FILE_ID.DIZ", "Two lines\r\nof description\r\n"}, {"README.TXT", "Read me\n"}});
    archive(made, "lower.zip", {{"file_id.diz", "Lower-case names\r\n"}, {"A.TXT", "a"}});
    archive(made, "NODESC.ZIP", {{"PROGRAM.COM", "\xB4\x09\xCD\x21"}});
    archive(made, "SUB/DEEP.ZIP", {{"FILE_ID.DIZ", "In a sub-folder\r\n"}});
    work_.write("area/extras/BOARD.NFO", "Board info\r\n");
    work_.write("area/SUB/extras/BOARD.NFO", "Sub board info\r\n");
    fs::copy(made, work_ / "single", fs::copy_options::recursive);
    const ShellResult prepared = area(work_ / "area", "-r -j 3", clock_pinned());
    EXPECT_EQ(exit_status(prepared), 0) << prepared.out;
    for (const char* name : {"DESC.ZIP", "lower.zip", "NODESC.ZIP", "SUB/DEEP.ZIP"}) {
        const fs::path single = work_ / "single" / name;
        const ShellResult run = run_shell(
            "cd " + quoted(single.parent_path()) + " && VELMOR=" + quoted(config_.path()) +
            " PATH=/usr/bin:/bin " + clock_pinned() + quoted(fs::path(binary_dir()) / "velmor") +
            " " + single.filename().string() + " /NP </dev/null >/dev/null 2>&1");
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << name;
        EXPECT_EQ(work_.read(std::string("area/") + name),
                  work_.read(std::string("single/") + name))
            << name << " differs";
        EXPECT_NE(prepared.out.find(std::string(name) + ": prepared\n"), std::string::npos)
            << prepared.out;
    }
    EXPECT_NE(run_shell("unzip -p " + quoted(work_ / "area/SUB/DEEP.ZIP") + " BOARD.NFO")
                  .out.find("Sub board info"),
              std::string::npos);
    // No working folder is left behind.
    for (const auto& entry : fs::recursive_directory_iterator(work_ / "area")) {
        EXPECT_EQ(entry.path().filename().string().find(".velmor-area-"), std::string::npos)
            << entry.path();
    }

    const auto before = snapshot(work_ / "area");
    const ShellResult again = area(work_ / "area", "-r --report again.jsonl");
    EXPECT_EQ(exit_status(again), 0) << again.out;
    EXPECT_NE(again.out.find("DESC.ZIP: already prepared\n"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("4 archives in"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("0 prepared, 4 already prepared, 0 failed"), std::string::npos);
    auto after = snapshot(work_ / "area");
    after.erase("again.jsonl");
    EXPECT_EQ(after, before);
}

// A run that fails says what a single run in the archive's folder says: a command line over the
// interpreter's limit is shown as that run's line, with that line's length.
TEST_F(Area, AFailureReadsAsASingleRunsInTheArchivesFolder) {
    // "PKUNZIP NAME FILE_ID.DIZ" of 125 characters; 128 with the run's way to the archive.
    const std::string name = std::string(101, 'L') + ".ZIP";
    archive(work_.path(), name, {{"FILE_ID.DIZ", "Long\r\n"}});
    const ShellResult single =
        run_shell("cd " + quoted(work_.path()) + " && VELMOR=" + quoted(config_.path()) +
                  " PATH=/usr/bin:/bin " + quoted(fs::path(binary_dir()) / "velmor") + " " + name +
                  " /NP </dev/null 2>&1");
    const std::string line =
        "Command line too long (125 characters, 124 at most): PKUNZIP " + name + " FILE_ID.DIZ";
    EXPECT_NE(single.out.find("\xE2\x96\xA0 " + line), std::string::npos) << single.out;
    const ShellResult run = area(work_.path(), "");
    EXPECT_EQ(exit_status(run), 1) << run.out;
    EXPECT_NE(run.out.find(name + ": failed: " + line + "\n"), std::string::npos) << run.out;
}

// When a file was last modified, to the nanosecond.
std::pair<std::int64_t, long> modified(const fs::path& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return {-1, 0};
    }
    return {info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

// The listing read back as boards read it, in both forms, over archives of 3 KB, 12 MB and
// 123 MB: each archive's name as on disk, exact size, its own date and the description's rows.
// Its date is the archive's own, which preparing keeps; a second pass writes the same bytes.
TEST_F(Area, ListingIsReadBackAsBoardsReadIt) {
    const std::string seventy =
        "A line of seventy characters that no board shows on one row of "
        "its own";
    ASSERT_EQ(seventy.size(), 70U);
    archive(work_.path(), "qedit.zip",
            {{"FILE_ID.DIZ", "QEdit 3.0\r\n\r\n" + seventy + "\r\nTab:\tafter\r\n"},
             {"QEDIT.DOC", std::string(3000, 'q')}});
    // The large ones hold a stored member of zeros, sparse until zip reads it.
    for (const auto& [name, size] : {std::pair{"TWELVE.ZIP", "12M"}, {"HUGE.ZIP", "123M"}}) {
        ScratchFolder source;
        source.write("FILE_ID.DIZ", std::string(name) + " of zeros\r\n");
        ASSERT_EQ(run_shell("cd " + quoted(source.path()) + " && truncate -s " + size +
                            " ZEROS.BIN && zip -q -0 -X " + quoted(work_ / name) +
                            " FILE_ID.DIZ ZEROS.BIN")
                      .status,
                  0);
    }
    const std::vector<std::string> names = {"HUGE.ZIP", "TWELVE.ZIP", "qedit.zip"};
    std::map<std::string, std::pair<std::int64_t, long>> dates;
    for (const std::string& name : names) {
        ASSERT_EQ(
            run_shell("touch -d '1995-03-07 10:20:30.123456789' " + quoted(work_ / name)).status,
            0);
        dates[name] = modified(work_ / name);
    }
    const ShellResult run = area(work_.path(), "--listing DIR.LST --listing-header");
    ASSERT_EQ(exit_status(run), 0) << run.out;
    const std::string tag = kTags.substr(0, kTags.size() - 2);
    const std::map<std::string, std::vector<std::string>> rows = {
        {"HUGE.ZIP", {"HUGE.ZIP of zeros", tag}},
        {"TWELVE.ZIP", {"TWELVE.ZIP of zeros", tag}},
        {"qedit.zip",
         {"QEdit 3.0", "A line of seventy characters that no board", "shows on one row of its own",
          "Tab:    after", tag}},
    };
    const std::string listing = work_.read("DIR.LST");
    const auto dir = read_dir(listing, 2);
    ASSERT_TRUE(dir) << listing;
    ASSERT_EQ(dir->size(), names.size()) << listing;
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ((*dir)[i], (ReadEntry{names[i], fs::file_size(work_ / names[i]), "03-07-95",
                                        rows.at(names[i])}))
            << listing;
        EXPECT_EQ(modified(work_ / names[i]), dates[names[i]]) << names[i];
    }
    EXPECT_GT(fs::file_size(work_ / "HUGE.ZIP"), 123'000'000U);
    EXPECT_TRUE(listing.starts_with("Filename ")) << listing;

    // The second pass finds every archive prepared and writes the same bytes.
    const ShellResult again = area(work_.path(), "--listing DIR.LST --listing-header");
    ASSERT_EQ(exit_status(again), 0) << again.out;
    EXPECT_NE(again.out.find("0 prepared, 3 already prepared"), std::string::npos) << again.out;
    EXPECT_EQ(work_.read("DIR.LST"), listing);

    const ShellResult bbs = area(work_.path(), "--listing FILES.BBS --listing-format files.bbs");
    ASSERT_EQ(exit_status(bbs), 0) << bbs.out;
    const std::string files_bbs = work_.read("FILES.BBS");
    const auto read_bbs = read_files_bbs(files_bbs);
    ASSERT_TRUE(read_bbs) << files_bbs;
    ASSERT_EQ(read_bbs->size(), names.size()) << files_bbs;
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ((*read_bbs)[i], (ReadEntry{names[i], std::nullopt, "", rows.at(names[i])}))
            << files_bbs;
    }
}

// Over many small folders the working folders of ended runs go on to the next folder: each
// archive is still prepared in its own folder, once, and none is left in any.
TEST_F(Area, ManySmallFoldersArePreparedEachInItsOwn) {
    constexpr int kFolders = 5;
    constexpr int kArchives = 3;
    std::string seed;
    for (int f = 0; f < kFolders; ++f) {
        seed = copies(work_ / ("D" + std::to_string(f)), kArchives);
    }
    const ShellResult run = area(work_.path(), "-r -j 2");
    EXPECT_EQ(exit_status(run), 0) << run.out;
    EXPECT_NE(run.out.find(std::to_string(kFolders * kArchives) +
                           " prepared, 0 already prepared, 0 failed"),
              std::string::npos)
        << run.out;
    for (int f = 0; f < kFolders; ++f) {
        const fs::path folder = work_ / ("D" + std::to_string(f));
        EXPECT_EQ(untouched_or_prepared(folder, kArchives, seed), kArchives) << folder;
        for (int i = 0; i < kArchives; ++i) {
            EXPECT_NE(run.out.find("D" + std::to_string(f) + "/" + copy_name(i) + ": prepared\n"),
                      std::string::npos)
                << run.out;
        }
    }
    for (const auto& entry : fs::recursive_directory_iterator(work_.path())) {
        EXPECT_EQ(entry.path().filename().string().find(".velmor-area-"), std::string::npos)
            << entry.path();
    }
}

// An environment too long for one message to the runs' launcher still reaches each run whole,
// and the commands it starts.
TEST_F(Area, AHugeEnvironmentReachesEachRun) {
    constexpr int kArchives = 2;
    const std::string seed = copies(work_ / "area", kArchives);
    const fs::path bin = work_ / "bin";
    fs::create_directory(bin);
    fs::copy_file(fs::path(binary_dir()) / "velmor-area", bin / "velmor-area");
    fs::create_symlink(fs::path(binary_dir()) / "pkunzip", bin / "pkunzip");
    // Its length, and whether its first and last letters came too.
    work_.write("bin/pkzip",
                "#!/bin/sh\ncase $HUGE in a*z) ends=az ;; esac\necho \"${#HUGE} $ends\" >>" +
                    quoted(work_ / "sizes.log") + "\nexec " +
                    quoted(fs::path(binary_dir()) / "pkzip") + " \"$@\"\n");
    for (const char* program : {"pkzip", "velmor-area"}) {
        fs::permissions(bin / program, fs::perms::owner_all);
    }
    const ShellResult run = run_shell(
        "cd " + quoted(work_ / "area") +
        " && HUGE=a$(head -c 100000 /dev/zero | tr '\\0' x)z VELMOR=" + quoted(config_.path()) +
        " PATH=/usr/bin:/bin " + quoted(bin / "velmor-area") + " -j 2 </dev/null 2>&1");
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.out;
    EXPECT_EQ(untouched_or_prepared(work_ / "area", kArchives, seed), kArchives);
    EXPECT_EQ(lines_of(work_.read("sizes.log")), std::vector<std::string>(kArchives, "100002 az"));
}

// With -r each folder that holds archives gets a listing of its own archives, under the name
// given; a folder without archives gets none.
TEST_F(Area, EachFolderGetsAListingOfItsOwn) {
    archive(work_.path(), "TOP.ZIP", {{"FILE_ID.DIZ", "Top\r\n"}});
    archive(work_ / "one", "ONE.ZIP", {{"FILE_ID.DIZ", "One\r\n"}});
    archive(work_ / "one/two", "TWO.ZIP", {{"FILE_ID.DIZ", "Two\r\n"}});
    archive(work_ / "one/two", "AND.ZIP", {{"FILE_ID.DIZ", "And\r\n"}});
    fs::create_directories(work_ / "empty");
    const ShellResult run = area(work_.path(), "-r --listing DIR.LST");
    ASSERT_EQ(exit_status(run), 0) << run.out;
    const std::map<std::string, std::vector<std::string>> expected = {
        {"DIR.LST", {"TOP.ZIP"}},
        {"one/DIR.LST", {"ONE.ZIP"}},
        {"one/two/DIR.LST", {"AND.ZIP", "TWO.ZIP"}},
    };
    for (const auto& [listing, archives] : expected) {
        const auto entries = read_dir(work_.read(listing));
        ASSERT_TRUE(entries) << listing;
        std::vector<std::string> listed;
        for (const ReadEntry& entry : *entries) {
            listed.push_back(entry.name);
        }
        EXPECT_EQ(listed, archives) << listing;
    }
    EXPECT_FALSE(fs::exists(work_ / "empty/DIR.LST"));

    // A path for each folder's listing is no name: refused before anything is done. Archives
    // of one folder named one by one are one folder, whose listing may go anywhere.
    for (const char* arguments : {"-r --listing one/DIR.LST", "--listing x/L one/two ."}) {
        const ShellResult refused = area(work_.path(), arguments);
        EXPECT_EQ(exit_status(refused), 2) << refused.out;
        EXPECT_NE(refused.out.find("must be a bare file name"), std::string::npos) << refused.out;
    }
    const ShellResult one =
        area(work_.path(), "--listing ../one.lst one/two/TWO.ZIP one/two/AND.ZIP");
    EXPECT_EQ(exit_status(one), 0) << one.out;
    EXPECT_EQ(work_.read("../one.lst"), work_.read("one/two/DIR.LST"));
    fs::remove(work_ / "../one.lst");
}

// The report: one JSON object a line, as Python's json reads it; a name that is no UTF-8 written
// by its code page 437 characters, and every name and path also as its bytes.
TEST_F(Area, ReportLinesAreJson) {
    archive(work_.path(), "GOOD.ZIP", {{"FILE_ID.DIZ", "Good\r\n"}});
    archive(work_.path(), "CAF\x82.ZIP", {{"FILE_ID.DIZ", "Caf\x82\r\n"}});
    work_.write("BROKEN.ZIP", "no archive");
    const ShellResult run = area(work_.path(), "--report report.jsonl");
    EXPECT_EQ(exit_status(run), 1) << run.out;
    // Each name also comes back byte for byte from its line, and its path (from the folder the
    // area ran in) opens the archive.
    const ShellResult parsed = run_shell(
        "cd " + quoted(work_.path()) +
        " && python3 -c 'import json,os,sys\n"
        "for line in open(sys.argv[1], encoding=\"utf-8\"):\n"
        "    o = json.loads(line)\n"
        "    name, path = bytes.fromhex(o[\"name_bytes\"]), bytes.fromhex(o[\"path_bytes\"])\n"
        "    print(o[\"name\"].encode(\"unicode_escape\").decode(), o[\"result\"], "
        "o[\"size_before\"] > 0, o[\"size_after\"] is None or o[\"size_after\"] > "
        "o[\"size_before\"], "
        "o[\"seconds\"] >= 0, (o[\"reason\"] or \"\")[:16], "
        "name, path == name, os.path.isfile(path))' report.jsonl | sort");
    EXPECT_EQ(parsed.status, 0) << work_.read("report.jsonl");
    EXPECT_EQ(parsed.out,
              "BROKEN.ZIP failed True True True BROKEN.ZIP is no b'BROKEN.ZIP' True True\n"
              "CAF\\xe9.ZIP prepared True True True  b'CAF\\x82.ZIP' True True\n"
              "GOOD.ZIP prepared True True True  b'GOOD.ZIP' True True\n")
        << work_.read("report.jsonl");
}

// A dry run reads every archive and changes nothing, with the exit status a real run would have.
TEST_F(Area, DryRunChangesNothing) {
    archive(work_.path(), "ONE.ZIP", {{"FILE_ID.DIZ", "One\r\n"}});
    archive(work_.path(), "TWO.ZIP", {{"B.TXT", "b"}});
    work_.write("BROKEN.ZIP", "no archive");
    const auto before = snapshot(work_.path());
    const ShellResult dry = area(work_.path(), "-n --listing ../would.lst");
    EXPECT_EQ(exit_status(dry), 1) << dry.out;
    EXPECT_NE(dry.out.find("ONE.ZIP: would prepare\n"), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("BROKEN.ZIP: would fail: BROKEN.ZIP is no ZIP archive"),
              std::string::npos)
        << dry.out;
    EXPECT_EQ(snapshot(work_.path()), before);
    EXPECT_NE(work_.read("../would.lst").find("One\r\n"), std::string::npos);
    fs::remove(work_ / "../would.lst");

    // The real run then does what the dry one said.
    const ShellResult real = area(work_.path(), "");
    EXPECT_EQ(exit_status(real), 1) << real.out;
    EXPECT_NE(real.out.find("2 prepared, 0 already prepared, 1 failed"), std::string::npos)
        << real.out;
}

// What a folder holds that a single run could not take, or that another run holds, fails with
// its reason at once: nothing is waited for, no link followed.
TEST_F(Area, RefusesWhatASingleRunCouldNotTake) {
    archive(work_.path(), "A.ZIP", {{"FILE_ID.DIZ", "A\r\n"}});
    fs::copy_file(work_ / "A.ZIP", work_ / "a.zip");
    fs::copy_file(work_ / "A.ZIP", work_ / "WITH BLANK.ZIP");
    ScratchFolder elsewhere;
    archive(elsewhere.path(), "OUT.ZIP", {{"FILE_ID.DIZ", "Outside\r\n"}});
    fs::create_symlink(elsewhere / "OUT.ZIP", work_ / "LINK.ZIP");
    fs::create_directory_symlink(elsewhere.path(), work_ / "linked");
    // A working folder a killed run left behind, and what a killed update of A.ZIP left: gone
    // once velmor-area holds the folder's lock, though the runs leave their own search out.
    work_.write(".velmor-area-AbC123/FILE_ID.DIZ", "left\r\n");
    const pid_t ended = fork();
    if (ended == 0) {
        _exit(0);
    }
    ASSERT_GT(ended, 0);
    waitpid(ended, nullptr, 0);
    const std::string abandoned = ".A.ZIP.pkzip-" + std::to_string(ended) + "-7-aB3dEf";
    work_.write(abandoned, "partial");

    const auto outside = snapshot(elsewhere.path());
    const ShellResult run = area(work_.path(), "-r");
    EXPECT_EQ(exit_status(run), 1) << run.out;
    EXPECT_NE(run.out.find("A.ZIP: prepared\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("a.zip: failed: a single run takes A.ZIP for this name"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("WITH BLANK.ZIP: failed: a blank in its name"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("LINK.ZIP: failed: a symbolic link, not followed"), std::string::npos)
        << run.out;
    EXPECT_EQ(snapshot(elsewhere.path()), outside);
    EXPECT_FALSE(work_.exists(".velmor-area-AbC123"));
    EXPECT_FALSE(work_.exists(abandoned));

    // Another program holds the folder's lock: skipped at once, not waited for.
    const auto start = std::chrono::steady_clock::now();
    const ShellResult held = run_shell(
        "cd " + quoted(work_.path()) + " && flock . env VELMOR=" + quoted(config_.path()) + " " +
        quoted(fs::path(binary_dir()) / "velmor-area") + " </dev/null 2>&1");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_EQ(WEXITSTATUS(held.status), 1) << held.out;
    EXPECT_NE(held.out.find("A.ZIP: failed: another program holds its folder's lock"),
              std::string::npos)
        << held.out;

    // Another program holds one archive locked, as pkzip does while it writes: that one is
    // skipped at once, the others looked at as ever.
    const auto again = std::chrono::steady_clock::now();
    const ShellResult updating = run_shell(
        "cd " + quoted(work_.path()) + " && flock A.ZIP env VELMOR=" + quoted(config_.path()) +
        " " + quoted(fs::path(binary_dir()) / "velmor-area") + " </dev/null 2>&1");
    EXPECT_LT(std::chrono::steady_clock::now() - again, 20s);
    EXPECT_EQ(WEXITSTATUS(updating.status), 1) << updating.out;
    EXPECT_NE(updating.out.find("A.ZIP: failed: being updated by another program\n"),
              std::string::npos)
        << updating.out;
    EXPECT_NE(updating.out.find("a.zip: failed: a single run takes A.ZIP"), std::string::npos)
        << updating.out;
}

// A description kept beside an archive from a failed update (its name in any case) waits to go
// in: that archive is not already prepared, and its run puts the description in.
TEST_F(Area, AKeptDescriptionIsNotAlreadyPrepared) {
    archive(work_.path(), "ONE.ZIP", {{"FILE_ID.DIZ", "One\r\n"}});
    archive(work_.path(), "TWO.ZIP", {{"FILE_ID.DIZ", "Two\r\n"}});
    ASSERT_EQ(exit_status(area(work_.path(), "")), 0);
    work_.write("one.diz", "Kept words\r\n");
    const ShellResult again = area(work_.path(), "");
    EXPECT_EQ(exit_status(again), 0) << again.out;
    EXPECT_NE(again.out.find("ONE.ZIP: prepared\n"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("TWO.ZIP: already prepared\n"), std::string::npos) << again.out;
    EXPECT_EQ(run_shell("unzip -p " + quoted(work_ / "ONE.ZIP") + " FILE_ID.DIZ").out,
              "Kept words\r\n" + kTags);
}

TEST_F(Area, UsageErrorsExitWithTwo) {
    work_.write("NOTES.TXT", "not an archive");
    for (const char* arguments : {"--bogus", "-j 0", "-j", "--report", "missing-folder",
                                  "NOTES.TXT", "--replace-tags OLD.TAG", "--replace-tags ."}) {
        const ShellResult run = area(work_.path(), arguments);
        EXPECT_EQ(exit_status(run), 2) << arguments << ": " << run.out;
    }
    EXPECT_NE(
        area(work_.path(), "NOTES.TXT").out.find("NOTES.TXT: neither a folder nor an archive"),
        std::string::npos);
    EXPECT_NE(area(work_.path(), "--replace-tags OLD.TAG")
                  .out.find("velmor-area: --replace-tags: OLD.TAG is no file that can be read"),
              std::string::npos);
    EXPECT_EQ(exit_status(area(work_.path(), "--help")), 0);
    const std::string version = area(work_.path(), "--version").out;
    EXPECT_EQ(version.substr(0, 12), "velmor-area ");
    EXPECT_NE(version.find("\nCopyright (C) "), std::string::npos) << version;
    EXPECT_NE(version.find("\nLicense: MIT"), std::string::npos) << version;
}

// Archives named as arguments are prepared alone, in their own folders, with grouped options.
TEST_F(Area, ArchivesNamedAsArgumentsAreTheOnlyOnesPrepared) {
    const std::string seed = copies(work_ / "sub", 3);
    const ShellResult run = area(work_.path(), "-rj2 sub/A100.ZIP sub/A102.ZIP");
    EXPECT_EQ(exit_status(run), 0) << run.out;
    EXPECT_NE(run.out.find("sub/A100.ZIP: prepared\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("sub/A102.ZIP: prepared\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("A101.ZIP"), std::string::npos) << run.out;
    EXPECT_EQ(work_.read("sub/A101.ZIP"), seed);
    EXPECT_EQ(untouched_or_prepared(work_ / "sub", 3, seed), 2);
}

// Ctrl-C on the terminal reaches velmor-area alone: no archive is started after it, the running
// ones end as their own runs would, every archive is whole, untouched or prepared, and the
// summary so far comes with exit status 130.
TEST_F(Area, CtrlCLetsTheRunningArchivesEnd) {
    constexpr int kArchives = 40;
    const std::string seed = copies(work_.path(), kArchives);
    PtyTerminal t({.argv = {binary_dir() + "/velmor-area", "-j", "2"},
                   .cwd = work_.path().string(),
                   .env = {"VELMOR=" + config_.path().string(), "PATH=/usr/bin:/bin"}});
    ASSERT_TRUE(t.pump_until(
        [&] { return row_with(t, "3 of 40") != 0 || row_with(t, "4 of 40") != 0; }, 60s))
        << t.dump();
    t.send("\x03");
    ASSERT_EQ(t.wait_exit(60s), 130) << t.dump();
    EXPECT_NE(row_with(t, "Stopped by Ctrl-C"), 0) << t.dump();
    EXPECT_NE(row_with(t, "archives not started"), 0) << t.dump();

    const int prepared = untouched_or_prepared(work_.path(), kArchives, seed);
    EXPECT_GT(prepared, 0);
    EXPECT_LT(prepared, kArchives);
    EXPECT_NE(row_with(t, std::to_string(prepared) + " prepared, 0 already prepared, 0 failed"), 0)
        << t.dump();
    for (const auto& entry : fs::directory_iterator(work_.path())) {
        EXPECT_EQ(entry.path().filename().string().find(".velmor-area-"), std::string::npos);
    }
}

// velmor-area killed while its runs go on: they end with it (each told by its parent-death
// signal, and passing it to its command), each working folder goes once all its run started has
// ended (not before), nothing holds velmor-area's output open meanwhile, and every archive is
// untouched or prepared. The runs are slowed by a stand-in pkzip found beside velmor-area, as each
// run finds its companions.
TEST_F(Area, AKilledAreaLeavesNoWorkingFolder) {
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0));
    if (pidfd < 0) {
        GTEST_SKIP() << "the kernel has no pidfd_open: a killed velmor-area's working folders are "
                        "left for the next pass";
    }
    close(pidfd);
    constexpr int kArchives = 6;
    const std::string seed = copies(work_ / "area", kArchives);
    // Each run says when its update starts and, after the real pkzip, whether its working folder
    // was still there for what it leaves in it.
    const fs::path log = work_ / "runs.log";
    const fs::path bin = work_ / "bin";
    fs::create_directory(bin);
    fs::copy_file(fs::path(binary_dir()) / "velmor-area", bin / "velmor-area");
    fs::create_symlink(fs::path(binary_dir()) / "pkunzip", bin / "pkunzip");
    work_.write(
        "bin/pkzip",
        "#!/bin/sh\n"
        "echo started >>" +
            quoted(log) +
            "\n"
            "sleep 3\n" +
            quoted(fs::path(binary_dir()) / "pkzip") +
            " \"$@\"\n"
            "status=$?\n"
            "if { echo left >LEFT.TMP; } 2>/dev/null; then echo ended; else echo gone; fi >>" +
            quoted(log) +
            "\n"
            "exit $status\n");
    for (const char* program : {"pkzip", "velmor-area"}) {
        fs::permissions(bin / program, fs::perms::owner_all);
    }

    // velmor-area's output read through a pipe to its end, which is noted in the log.
    ASSERT_EQ(
        run_shell("cd " + quoted(work_ / "area") + " && ( { VELMOR=" + quoted(config_.path()) +
                  " PATH=/usr/bin:/bin " + quoted(bin / "velmor-area") +
                  " -j 3 </dev/null 2>&1 & echo $! >../area.pid; wait; } | { cat "
                  ">../area.out; echo eof >>" +
                  quoted(log) + "; } ) </dev/null >/dev/null 2>&1 &")
            .status,
        0);
    const auto log_lines = [&] {
        return lines_of(work_.exists("runs.log") ? work_.read("runs.log") : "");
    };
    const auto count = [&](const std::string& word) {
        const auto lines = log_lines();
        return std::count(lines.begin(), lines.end(), word);
    };
    const auto wait_until = [](const auto& done) {
        for (const auto deadline = std::chrono::steady_clock::now() + 60s;
             !done() && std::chrono::steady_clock::now() < deadline;) {
            std::this_thread::sleep_for(20ms);
        }
        return done();
    };
    const auto working_folders = [&] {
        int found = 0;
        for (const auto& entry : fs::directory_iterator(work_ / "area")) {
            found += entry.path().filename().string().starts_with(".velmor-area-") ? 1 : 0;
        }
        return found;
    };
    ASSERT_TRUE(wait_until([&] { return count("started") == 3; })) << work_.read("area.out");
    ASSERT_TRUE(wait_until([&] { return !work_.read("area.pid").empty(); }));
    ASSERT_EQ(kill(std::stoi(work_.read("area.pid")), SIGKILL), 0);
    EXPECT_EQ(working_folders(), 3);

    ASSERT_TRUE(wait_until([&] { return count("eof") == 1; })) << work_.read("runs.log");
    EXPECT_EQ(working_folders(), 3) << "not removed while what the runs started still works";
    EXPECT_TRUE(wait_until([&] { return working_folders() == 0; }));
    const std::vector<std::string> expected = {"started", "started", "started", "eof"};
    EXPECT_EQ(log_lines(), expected) << "a run went on after velmor-area, or the output stayed "
                                        "open while the runs went on";
    untouched_or_prepared(work_ / "area", kArchives, seed);
}

// A killed velmor-area and a second pass at once, with a slow command interpreter that finishes
// what it was given even after a hangup: the second pass removes no working folder under a run
// still going and never runs an archive whose run still lives (each skipped with its reason);
// the working folders go once all has ended, and a last pass leaves every archive sound with one
// tag block.
TEST_F(Area, ASecondPassAfterAKilledOneWaitsForItsLiveRuns) {
    constexpr int kArchives = 4;
    const std::string seed = copies(work_ / "area", kArchives);
    const fs::path log = work_ / "probe.log";
    fs::create_directory(work_ / "held");
    // Each command holds a lock of its archive's for as long as it lives: one it cannot have
    // means another run's command of that archive still works.
    work_.write("command.sh",
                "#!/bin/sh\n"
                "trap '' HUP TERM\n"
                "[ \"$1\" = /C ] || exit 9\n"
                "archive=$(printf '%s' \"$2\" | grep -o 'A1[0-9][0-9]\\.ZIP' | "
                "head -n 1)\n"
                "exec 9>>" +
                    quoted(work_ / "held") +
                    "/\"${archive:-none}\"\n"
                    "flock -n 9 || echo \"twice $archive\" >>" +
                    quoted(log) +
                    "\n"
                    "sleep 2\n"
                    "[ -d \"$PWD\" ] || echo \"gone $archive\" >>" +
                    quoted(log) +
                    "\n"
                    "set -f\n"
                    "set -- $2\n"
                    "program=$(printf '%s' \"$1\" | tr A-Z a-z)\n"
                    "shift\n"
                    // The comment's redirection, as the interpreter does it.
                    "input=/dev/null\n"
                    "for word; do shift; case \"$word\" in\n"
                    "-z\\<*) input=$(printf '%s' \"${word#-z<}\" | tr '\\\\' /)\n"
                    "  set -- \"$@\" -z ;;\n"
                    "*) set -- \"$@\" \"$word\" ;;\n"
                    "esac; done\n"
                    "exec " +
                    quoted(fs::path(binary_dir())) + "/\"$program\" \"$@\" <\"$input\"\n");
    fs::permissions(work_ / "command.sh", fs::perms::owner_all);
    const std::string comspec = "COMSPEC=" + quoted(work_ / "command.sh") + " ";

    ASSERT_EQ(run_shell("cd " + quoted(work_ / "area") + " && { VELMOR=" + quoted(config_.path()) +
                        " PATH=/usr/bin:/bin " + comspec +
                        quoted(fs::path(binary_dir()) / "velmor-area") +
                        " -j 4 </dev/null >/dev/null 2>&1 & echo $! >../first.pid; }")
                  .status,
              0);
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(kill(std::stoi(work_.read("first.pid")), SIGKILL), 0);
    std::this_thread::sleep_for(300ms);
    const ShellResult second = area(work_ / "area", "-j 4", comspec);
    EXPECT_EQ(exit_status(second), 1) << second.out;
    EXPECT_NE(second.out.find("its run of an earlier pass still works on it"), std::string::npos)
        << second.out;

    const auto working_folders = [&] {
        int found = 0;
        for (const auto& entry : fs::directory_iterator(work_ / "area")) {
            found += entry.path().filename().string().starts_with(".velmor-area-") ? 1 : 0;
        }
        return found;
    };
    for (const auto deadline = std::chrono::steady_clock::now() + 30s;
         working_folders() != 0 && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(working_folders(), 0) << "left once all has ended";
    EXPECT_EQ(work_.exists("probe.log") ? work_.read("probe.log") : "", "")
        << "a working folder went under a live run, or one archive ran twice at once";

    const ShellResult last = area(work_ / "area", "-j 4", comspec);
    EXPECT_EQ(exit_status(last), 0) << last.out;
    EXPECT_EQ(untouched_or_prepared(work_ / "area", kArchives, seed), kArchives);
}

}  // namespace
}  // namespace velmor::testing
