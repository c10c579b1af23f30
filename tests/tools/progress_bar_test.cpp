// The parts the companion commands share, without running them.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/scratch_folder.h"
#include "tools/atomic_replacement.h"
#include "tools/command_line.h"
#include "tools/comment_input.h"
#include "tools/editor_command.h"
#include "tools/folder_index.h"
#include "tools/member_name.h"
#include "tools/name_list.h"
#include "tools/progress_bar.h"
#include "tools/tool_error.h"

namespace velmor {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(CommandLineTest, TakesOptionsAnywhereInEitherCase) {
    const CommandLine line = parse_command_line({"UPLOAD.ZIP", "-K", "FILE_ID.DIZ", "-z"}, "kz");
    EXPECT_TRUE(line.has('k'));
    EXPECT_TRUE(line.has('z'));
    EXPECT_THAT(line.names, ElementsAre("UPLOAD.ZIP", "FILE_ID.DIZ"));
    EXPECT_TRUE(parse_command_line({"--help"}, "").has('h'));
    EXPECT_TRUE(parse_command_line({"-H"}, "").has('h'));
}

TEST(CommandLineTest, AWordIsAnOptionOnlyWhenItIsExactlyOne) {
    // What `velmor -o` hands pkunzip, options run together, letters the command does not take,
    // and what follows `--`: names, every one.
    const CommandLine line = parse_command_line(
        {"-O.ZIP", "-kz", "-x", "-", "-o", "---", "-\x01", "--", "-k", "--help"}, "kz");
    EXPECT_THAT(line.options, IsEmpty());
    EXPECT_THAT(line.names,
                ElementsAre("-O.ZIP", "-kz", "-x", "-", "-o", "---", "-\x01", "-k", "--help"));
    EXPECT_THAT(parse_command_line({"-O.ZIP", "FILE_ID.DIZ"}, "o").names,
                ElementsAre("-O.ZIP", "FILE_ID.DIZ"));
}

TEST(NameListTest, ReadsOneNameALineWithAnyLineEnd) {
    EXPECT_THAT(parse_name_list("A.TXT\r\nB.TXT\nC.TXT\rD.TXT"),
                ElementsAre("A.TXT", "B.TXT", "C.TXT", "D.TXT"));
}

TEST(NameListTest, StopsAtCtrlZSkipsBlankLinesAndTrimsBlanks) {
    EXPECT_THAT(parse_name_list("\r\n  A.TXT \t\r\n   \r\n\r\nB.TXT\r\n\x1a"
                                "C.TXT\r\n"),
                ElementsAre("A.TXT", "B.TXT"));
    EXPECT_THAT(parse_name_list("\x1a"), IsEmpty());
    EXPECT_THAT(parse_name_list(""), IsEmpty());
}

TEST(NameListTest, MemberNamesAreTheFileNameInUpperCase) {
    EXPECT_EQ(member_name_for("file_id.diz"), "FILE_ID.DIZ");
    EXPECT_EQ(member_name_for("cfg/Logo.Ans"), "LOGO.ANS");
    EXPECT_EQ(member_name_for("\x84rger.txt"), "\x84RGER.TXT");  // only a-z change, as in DOS
}

TEST(NameListTest, ExpandsWildcardsAndTakesEachFileOnce) {
    const testing::ScratchFolder folder;
    folder.write("one.txt", "1");
    folder.write("Two.Txt", "2");
    folder.write("x.doc", "3");
    const testing::InFolder in(folder.path());

    const InputListing listing = list_input_files({"*.TXT", "ONE.TXT", "NONE.*", "sub\\A.TXT"});

    ASSERT_EQ(listing.files.size(), 2U);
    EXPECT_EQ(listing.files[0].member, "TWO.TXT");
    EXPECT_EQ(listing.files[1].member, "ONE.TXT");
    EXPECT_THAT(listing.warnings,
                ElementsAre("NONE.*: no file matches", "sub\\A.TXT: Path not found"));
}

TEST(MemberNameTest, RefusesNamesThatCouldLeaveTheFolder) {
    EXPECT_EQ(member_name_refusal("../x"), "the name leads out of the folder");
    EXPECT_EQ(member_name_refusal("sub/../../x"), "the name leads out of the folder");
    EXPECT_EQ(member_name_refusal("a\\..\\..\\x"), "the name leads out of the folder");
    EXPECT_EQ(member_name_refusal(".."), "the name leads out of the folder");
    EXPECT_EQ(member_name_refusal("/etc/x"), "an absolute name");
    EXPECT_EQ(member_name_refusal("\\x"), "an absolute name");
    EXPECT_EQ(member_name_refusal("C:x"), "an absolute name");
    EXPECT_EQ(member_name_refusal(""), "an empty name");
    EXPECT_EQ(member_name_refusal("a\x1b[2J"), "a control character in the name");
    EXPECT_EQ(member_name_refusal("sub/."), "no file name");
}

TEST(MemberNameTest, AcceptsOrdinaryNames) {
    EXPECT_EQ(member_name_refusal("FILE_ID.DIZ"), std::nullopt);
    EXPECT_EQ(member_name_refusal("docs/sub/FILE_ID.DIZ"), std::nullopt);
    EXPECT_EQ(member_name_refusal("a..b.txt"), std::nullopt);
    EXPECT_EQ(member_name_refusal("./x"), std::nullopt);
}

TEST(MemberNameTest, MatchesTheLeafOrWithAFolderTheWholeName) {
    EXPECT_TRUE(member_matches("FILE_ID.DIZ", "docs/file_id.diz"));
    EXPECT_TRUE(member_matches("*.DIZ", "file_id.diz"));
    EXPECT_FALSE(member_matches("FILE_ID.DIZ", "file_id.diz.bak"));
    EXPECT_TRUE(member_matches("DOCS\\FILE_ID.DIZ", "docs/file_id.diz"));
    EXPECT_FALSE(member_matches("OTHER\\FILE_ID.DIZ", "docs/file_id.diz"));
    EXPECT_EQ(member_leaf("a/b\\c.txt"), "c.txt");
    EXPECT_TRUE(is_folder_member("docs/"));
    EXPECT_EQ(printable_name("a\x1b[2J\x07"), "a?[2J?");
}

TEST(CommentTest, EndsAtTheFirstCtrlZAndKeepsEveryOtherByte) {
    EXPECT_EQ(comment_from_text("\xb0\x1b[1m\r\n\t\x07x\x1aSAUCE00"), "\xb0\x1b[1m\r\n\t\x07x");
    EXPECT_EQ(comment_from_text(std::string("a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(comment_from_text(""), "");
}

TEST(CommentTest, RefusesMoreThan65535Bytes) {
    EXPECT_EQ(comment_from_text(std::string(65535, 'a')).size(), 65535U);
    EXPECT_THROW(comment_from_text(std::string(65536, 'a')), ToolError);
    EXPECT_EQ(comment_from_text(std::string(65535, 'a') + "\x1a" + std::string(10, 'b')).size(),
              65535U);
}

TEST(CommentTest, RefusesTheSignatureOfAnEndRecord) {
    EXPECT_THROW(comment_from_text(std::string("x PK\x05\x06 y")), ToolError);
}

TEST(CommentTest, ReadsAllOfARedirectedFileButNoMoreThanItNeeds) {
    const testing::ScratchFolder folder;
    folder.write("c.txt", "Line one\r\nLine two\r\n\x1a" + std::string(100000, 'z'));
    const int fd = open((folder / "c.txt").c_str(), O_RDONLY);
    EXPECT_EQ(read_comment(fd), "Line one\r\nLine two\r\n");
    close(fd);
    folder.write("long.txt", std::string(200000, 'z'));
    const int fd2 = open((folder / "long.txt").c_str(), O_RDONLY);
    EXPECT_THROW(read_comment(fd2), ToolError);
    close(fd2);
}

TEST(EditorCommandTest, SplitsASettingAtBlanks) {
    EXPECT_THAT(split_at_blanks("  code  --wait\t-n "), ElementsAre("code", "--wait", "-n"));
    EXPECT_THAT(split_at_blanks(" \t "), IsEmpty());
}

TEST(EditorCommandTest, PrefersVisualThenEditorThenTheKnownEditors) {
    const testing::ScratchFolder folder;
    folder.write("nano", "#!/bin/sh\n");
    chmod((folder / "nano").c_str(), 0755);
    folder.write("vi", "not executable");
    const std::string path = "/nonexistent:" + folder.path().string();
    EXPECT_THAT(editor_command("joe -x", "vim", path.c_str()), ElementsAre("joe", "-x"));
    EXPECT_THAT(editor_command(" ", "vim", path.c_str()), ElementsAre("vim"));
    EXPECT_THAT(editor_command(nullptr, nullptr, path.c_str()),
                ElementsAre((folder / "nano").string()));
    EXPECT_THAT(editor_command(nullptr, "", "/nonexistent"), IsEmpty());
}

TEST(FolderIndexTest, FindsNamesAsFindDosEntryDoes) {
    const testing::ScratchFolder folder;
    folder.write("file_id.diz", "");
    folder.write("File_Id.Diz", "");
    folder.write("exact.TXT", "");
    folder.write("EXACT.txt", "");
    FolderIndex index(folder.path());

    EXPECT_EQ(index.find("FILE_ID.DIZ"), folder / "File_Id.Diz");  // the first in byte order
    EXPECT_EQ(index.find("exact.TXT"), folder / "exact.TXT");
    EXPECT_EQ(index.find("NEW.TXT"), folder / "NEW.TXT");
    folder.write("new.txt", "");
    index.add("new.txt");
    EXPECT_EQ(index.find("NEW.TXT"), folder / "new.txt");
}

// A process that has ended, whose id is free (until the system hands it out again).
pid_t ended_process() {
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return pid;
}

TEST(AbandonedTemporaryTest, RemovesOnlyFilesWhoseWriterIsGone) {
    const testing::ScratchFolder folder;
    const std::string gone = std::to_string(ended_process());
    const std::string alive = std::to_string(getppid());
    const std::string abandoned = ".A.ZIP.pkzip-" + gone + "-aB3dEf";
    const std::vector<std::string> kept = {
        ".A.ZIP.pkzip-" + alive + "-aB3dEf",   // its writer runs
        ".B.ZIP.pkzip-" + gone + "-xYz123",    // locked: a writer elsewhere holds it
        ".A.ZIP.pkunzip-" + gone + "-aB3dEf",  // another program's
        "A.ZIP.pkzip-" + gone + "-aB3dEf",     // not hidden
        ".A.ZIP.pkzip-" + gone + "-aB3dE",     // not the shape of the name
        ".A.ZIP.pkzip--aB3dEf",
    };
    folder.write(abandoned, "partial");
    for (const std::string& name : kept) {
        folder.write(name, "partial");
    }
    const int lock = open((folder / kept[1]).c_str(), O_RDONLY);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);

    remove_abandoned_temporaries(folder.path(), "pkzip");
    close(lock);

    EXPECT_FALSE(folder.exists(abandoned));
    for (const std::string& name : kept) {
        EXPECT_TRUE(folder.exists(name)) << name;
    }
}

TEST(ProgressBarTest, RendersLabelBarAndPercentage) {
    EXPECT_EQ(ProgressBar::render("UPLOAD.ZIP", 0.5),
              "UPLOAD.ZIP               [####################....................]  50%");
    EXPECT_EQ(ProgressBar::render("A_VERY_LONG_ARCHIVE_NAME_INDEED.ZIP", 2.0),
              "A_VERY_LONG_ARCHIVE_N... [########################################] 100%");
}

// Reads what has arrived on a terminal's master side so far.
std::string drain(int master) {
    std::string text;
    char block[512];
    for (;;) {
        const ssize_t n = read(master, block, sizeof block);
        if (n <= 0) {
            return text;
        }
        text.append(block, static_cast<std::size_t>(n));
    }
}

TEST(ProgressBarTest, ShowsOnATerminalOnlyAfterASecondAndWipesItself) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    fcntl(master, F_SETFL, O_NONBLOCK);
    {
        ProgressBar bar(slave, "UPLOAD.ZIP");
        bar.update(0.1);
        EXPECT_EQ(drain(master), "");
        std::this_thread::sleep_for(ProgressBar::kDelay + std::chrono::milliseconds(50));
        bar.update(0.2);
        EXPECT_EQ(drain(master), "\r" + ProgressBar::render("UPLOAD.ZIP", 0.2));
        bar.finish();
        const std::string wiped = drain(master);
        EXPECT_EQ(wiped.front(), '\r');
        EXPECT_EQ(wiped.back(), '\r');
        EXPECT_EQ(wiped.find_first_not_of(" \r"), std::string::npos);
    }
    close(slave);
    close(master);
}

TEST(ProgressBarTest, NeverShowsWhenItIsNoTerminal) {
    const testing::ScratchFolder folder;
    const int fd = open((folder / "err.txt").c_str(), O_WRONLY | O_CREAT, 0644);
    {
        ProgressBar bar(fd, "UPLOAD.ZIP");
        bar.update(0.5);
    }
    close(fd);
    EXPECT_EQ(folder.read("err.txt"), "");
}

}  // namespace
}  // namespace velmor
