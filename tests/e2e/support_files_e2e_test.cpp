// The support-file checks of the real velmor binary, in a pseudo-terminal of 80x25.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "e2e/pty_terminal.h"

namespace velmor::testing {
namespace {

using namespace std::chrono_literals;

using namespace ansi;

std::string velmor_path() {
    return binary_dir() + "/velmor";
}

// The DOS form of a host folder as VELMOR names it: the backslash velmor appends shows up in the
// messages after it.
std::string config_prefix(const TempDir& dir) {
    return dir.path() + "\\";
}

bool is_empty(const TempDir& dir) {
    return std::filesystem::is_empty(dir.path());
}

// The same run with standard output in a pipe: the plain lines, all of them in order, for runs
// that go on past the checks (and so end on the closing screen, which clears what they showed).
std::string piped_run(const TempDir& work, const TempDir& config) {
    const std::string cmd = "cd '" + work.path() + "' && VELMOR='" + config.path() + "' '" +
                            velmor_path() + "' upload </dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) {
        return {};
    }
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr) {
        out += buf;
    }
    EXPECT_EQ(::pclose(p), 0);
    return out;
}

PtyTerminal::Options run_options(const TempDir& work, const std::string& velmor) {
    return {.argv = {velmor_path(), "upload"},
            .cwd = work.path(),
            .env = {"VELMOR=" + velmor},
            .rows = 25,
            .columns = 80,
            .job_control = false};
}

TEST(SupportFilesE2e, EmptyConfigFolderEndsAtTag1) {
    TempDir work;
    TempDir config;
    PtyTerminal t(run_options(work, config.path()));
    ASSERT_EQ(t.wait_exit(10s), 0) << t.dump();
    EXPECT_EQ(t.row(4), "■ Checking existance of " + config_prefix(config) + "TAG.1") << t.dump();
    EXPECT_EQ(t.row(5), "■ " + config_prefix(config) + "TAG.1 doesn't exist!") << t.dump();
    EXPECT_EQ(t.fg(5, 1), kGrey);
    EXPECT_EQ(t.fg(5, 3), kWhite);
    EXPECT_EQ(t.row(6), "");
    EXPECT_EQ(t.cursor(), std::make_pair(6, 1));
    EXPECT_EQ(t.stty(), t.initial_stty());
    EXPECT_TRUE(is_empty(work));
    EXPECT_TRUE(is_empty(config));
}

TEST(SupportFilesE2e, MissingConfigFolderEndsRightAfterTheTag1Line) {
    TempDir work;
    const std::string missing = work.path() + "/NO-SUCH-FOLDER";
    PtyTerminal t(run_options(work, missing));
    ASSERT_EQ(t.wait_exit(10s), 0) << t.dump();
    EXPECT_EQ(t.row(4), "■ Checking existance of " + missing + "\\TAG.1") << t.dump();
    EXPECT_EQ(t.row(5), "");
    EXPECT_EQ(t.cursor(), std::make_pair(5, 1));
    EXPECT_TRUE(is_empty(work));
}

TEST(SupportFilesE2e, ListedFileMissingEndsTheRunWithItsName) {
    TempDir work;
    TempDir config;
    // Lower case on disk: found all the same.
    config.write("tag.1", "TAG ONE\r\n");
    config.write("tag.2", "TAG TWO\r\n");
    config.write("comment.txt", "COMMENT\r\n");
    config.write("insert.lst", "FIRST.TXT\r\nSECOND.TXT\r\nTHIRD.TXT\r\n");
    work.write("first.txt", "");
    PtyTerminal t(run_options(work, config.path()));
    ASSERT_EQ(t.wait_exit(10s), 0) << t.dump();
    const std::string cfg = config_prefix(config);
    EXPECT_EQ(t.row(4), "■ Checking existance of " + cfg + "TAG.1") << t.dump();
    EXPECT_EQ(t.row(5), "■ Checking existance of " + cfg + "TAG.2");
    EXPECT_EQ(t.row(6), "■ Checking existance of " + cfg + "COMMENT.TXT");
    EXPECT_EQ(t.row(7), "■ Checking existance of " + cfg + "INSERT.LST");
    EXPECT_EQ(t.row(8), "■ Checking existance of files listed in INSERT.LST");
    EXPECT_EQ(t.row(9), "■ SECOND.TXT doesn't exist!");
    EXPECT_EQ(t.row(10), "");
    EXPECT_EQ(t.cursor(), std::make_pair(10, 1));
}

TEST(SupportFilesE2e, MissingCommentAndListOnlySwitchOffTheirUse) {
    TempDir work;
    TempDir config;
    config.write("TAG.1", "TAG ONE\r\n");
    config.write("TAG.2", "TAG TWO\r\n");
    // In the terminal the run goes on past the checks: their last line is not the last output.
    PtyTerminal t(run_options(work, config.path()));
    ASSERT_EQ(t.wait_exit(10s), 0) << t.dump();
    int last = 25;
    while (last > 1 && t.row(last).empty()) {
        --last;
    }
    EXPECT_GT(last, 3) << t.dump();
    EXPECT_EQ(t.row(last).find("INSERT.LST doesn't exist!"), std::string::npos) << t.dump();
    EXPECT_EQ(t.stty(), t.initial_stty());

    // Both status lines follow their progress lines, and something comes after them.
    const std::string cfg = config_prefix(config);
    const std::string out = piped_run(work, config);
    const std::string expected =
        "■ Checking existance of " + cfg + "TAG.1\n" + "■ Checking existance of " + cfg +
        "TAG.2\n" + "■ Checking existance of " + cfg + "COMMENT.TXT\n" + "■ " + cfg +
        "COMMENT.TXT doesn't exist! Comment will not be added.\n" + "■ Checking existance of " +
        cfg + "INSERT.LST\n" + "■ " + cfg + "INSERT.LST doesn't exist! No files will be added.\n";
    const std::size_t at = out.find(expected);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_GT(out.size(), at + expected.size()) << "the run stopped after the checks\n" << out;
    EXPECT_EQ(out.find("files listed in INSERT.LST"), std::string::npos) << out;
}

}  // namespace
}  // namespace velmor::testing
