// SPDX-License-Identifier: MIT
// Companions run as functions in a forked process: what they see is what exec would give them,
// and every command that is not this build's own companion is executed as before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "dos/dos_path.h"
#include "dos/folder_index.h"
#include "platform/commands/system_command_runner.h"
#include "platform/helpers/companion_probe.h"
#include "posix/build_identity.h"
#include "support/index_enabled.h"
#include "support/scratch_folder.h"

namespace velmor {
namespace {

using velmor::testing::IndexEnabled;
using velmor::testing::InFolder;
using velmor::testing::ScratchFolder;

class NoDisplay : public CommandHandOver {
  public:
    void hand_over() override {}
    void take_back() override {}
};

extern "C" void caught_here(int /*signal*/) {}

// The caller's signals as a velmor run may leave them: a handler, an ignored signal, one
// blocked; put back at the end.
class CallerSignals {
  public:
    CallerSignals() {
        struct sigaction caught {};
        caught.sa_handler = caught_here;
        sigemptyset(&caught.sa_mask);
        sigaction(SIGUSR1, &caught, &old_usr1_);
        struct sigaction ignored {};
        ignored.sa_handler = SIG_IGN;
        sigemptyset(&ignored.sa_mask);
        sigaction(SIGUSR2, &ignored, &old_usr2_);
        sigaction(SIGPIPE, &ignored, &old_pipe_);
        sigset_t winch;
        sigemptyset(&winch);
        sigaddset(&winch, SIGWINCH);
        sigprocmask(SIG_BLOCK, &winch, &old_mask_);
    }
    CallerSignals(const CallerSignals&) = delete;
    CallerSignals& operator=(const CallerSignals&) = delete;
    ~CallerSignals() {
        sigaction(SIGUSR1, &old_usr1_, nullptr);
        sigaction(SIGUSR2, &old_usr2_, nullptr);
        sigaction(SIGPIPE, &old_pipe_, nullptr);
        sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
    }

  private:
    struct sigaction old_usr1_ {};
    struct sigaction old_usr2_ {};
    struct sigaction old_pipe_ {};
    sigset_t old_mask_{};
};

// The record without its `exe` line, and that line's binary.
struct Record {
    std::string seen;
    std::string exe;
};

Record read_record(const std::string& text) {
    Record record;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("exe ")) {
            record.exe = line.substr(4);
        } else {
            record.seen += line + "\n";
        }
    }
    return record;
}

std::string this_binary() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

std::string file_bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string probe_binary() {
    return std::filesystem::canonical(VELMOR_COMPANION_PROBE).string();
}

// A work folder as the current one, a companion folder and two PATH folders, a folder for the
// records; the probe is in the companion folder, and in process under its name.
// Public, for the table of cases that set it up.
class InProcessCompanionTest : public ::testing::Test {
  public:
    InProcessCompanionTest() : in_work_(work_.path()) {
        bin_.make_folder("companion");
        bin_.make_folder("first");
        bin_.make_folder("then");
    }

    void link_probe(const std::string& folder) const {
        std::filesystem::create_symlink(VELMOR_COMPANION_PROBE,
                                        bin_ / folder / "velmor_companion_probe");
    }

    // Runs `line` through the built-in interpreter (or COMSPEC's program), with `program` (the
    // probe unless given) as the in-process companion when `in_process`.
    void run(
        const std::string& line, bool in_process,
        int (*program)(const std::vector<std::string>&) = velmor::testing::companion_probe) const {
        NoDisplay display;
        InProcessCompanions companions;
        if (in_process) {
            companions = {{{"velmor_companion_probe", program}}, own_build_identity()};
        }
        SystemCommandRunner runner(display, {bin_ / "companion"}, environment_, STDOUT_FILENO,
                                   companions);
        runner.run_command(line);
    }

    Record record(const std::string& name) const { return read_record(outside_.read(name)); }
    std::string out(const std::string& name) const { return (outside_ / name).string(); }

    ScratchFolder work_;
    ScratchFolder bin_;
    ScratchFolder outside_;
    InFolder in_work_;
    std::vector<std::string> environment_{
        "PATH=" + (bin_ / "first").string() + ":" + (bin_ / "then").string(),
        "B=2",
        "A=1",
        "EMPTY=",
        "A=again",
        "NOEQUALS",
        "TZ=Europe/Paris"};
};

TEST_F(InProcessCompanionTest, SeesExactlyWhatExecWouldGive) {
    link_probe("companion");
    work_.write("In.Txt", "comment\r\nline two\r\n");
    const CallerSignals signals;
    // One descriptor a command inherits, one that exec would close.
    const int inherited = open("/dev/null", O_RDONLY);
    const int not_inherited = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(inherited, 0);
    ASSERT_GE(not_inherited, 0);
    const mode_t mask = umask(027);
    const std::string words = " \"two  words\" \"\" -z<IN.TXT last";
    run("VELMOR_COMPANION_PROBE " + out("exec") + words, false);
    run("VELMOR_COMPANION_PROBE " + out("fork") + words, true);
    umask(mask);
    close(inherited);
    close(not_inherited);

    const Record by_exec = record("exec");
    Record by_fork = record("fork");
    ASSERT_FALSE(by_exec.seen.empty());
    EXPECT_EQ(by_exec.exe, probe_binary());
    EXPECT_EQ(by_fork.exe, this_binary());
    // Only the name of the record differs: the argument words, the folder, the environment in
    // its order, the signals, the descriptors, the umask and the input are the same.
    const std::string fork_name = out("fork");
    by_fork.seen.replace(by_fork.seen.find(fork_name), fork_name.size(), out("exec"));
    EXPECT_EQ(by_fork.seen, by_exec.seen);
    // What the comparison rests on is there to be compared.
    EXPECT_NE(by_exec.seen.find("arg 10 two  words\narg 0 \narg 2 -z\narg 4 last\n"),
              std::string::npos);
    EXPECT_NE(by_exec.seen.find("env A=1\nenv EMPTY=\nenv A=again\nenv NOEQUALS\n"),
              std::string::npos);
    EXPECT_NE(by_exec.seen.find("signal " + std::to_string(SIGUSR2) + " ignored\n"),
              std::string::npos);
    EXPECT_NE(by_exec.seen.find("signal " + std::to_string(SIGUSR1) + " default\n"),
              std::string::npos);
    EXPECT_NE(by_exec.seen.find("signal " + std::to_string(SIGPIPE) + " default\n"),
              std::string::npos);
    EXPECT_NE(by_exec.seen.find(" " + std::to_string(inherited) + " "), std::string::npos);
    EXPECT_EQ(by_exec.seen.find(" " + std::to_string(not_inherited) + "c"), std::string::npos);
    EXPECT_NE(by_exec.seen.find("stdin comment\r\nline two\r\n"), std::string::npos);
}

TEST_F(InProcessCompanionTest, ExecutedAsBeforeWhenNotThisBuildsOwnCompanion) {
    // Not the file the companion folder holds: the same file on PATH only, a stand-in earlier
    // on PATH, a copy whose build identity is another build's, and any line under COMSPEC.
    struct Case {
        const char* what;
        void (*set_up)(InProcessCompanionTest& test);
        bool stand_in;  // the stand-in script ran, not the probe
    };
    const std::vector<Case> cases = {
        {"the same file, but only on PATH",
         [](InProcessCompanionTest& test) { test.link_probe("then"); }, false},
        {"a stand-in earlier on PATH",
         [](InProcessCompanionTest& test) {
             test.link_probe("then");
             test.bin_.write("first/velmor_companion_probe",
                             "#!/bin/sh\necho \"exe stand-in $*\" > \"$1\"\n");
             std::filesystem::permissions(test.bin_ / "first/velmor_companion_probe",
                                          std::filesystem::perms::owner_all);
         },
         true},
        {"another build's companion",
         [](InProcessCompanionTest& test) {
             std::string bytes = file_bytes_of(VELMOR_COMPANION_PROBE);
             const std::string_view identity = own_build_identity();
             const std::size_t at = bytes.find(identity);
             ASSERT_NE(at, std::string::npos);
             bytes[at + identity.size() - 1] ^= 1;
             test.bin_.write("companion/velmor_companion_probe", bytes);
             const std::filesystem::path copy = test.bin_ / "companion/velmor_companion_probe";
             std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
             EXPECT_NE(build_identity_of_file(copy.string()), std::string(identity));
         },
         false},
        {"COMSPEC set",
         [](InProcessCompanionTest& test) {
             test.link_probe("companion");
             test.link_probe("then");
             test.environment_.push_back("COMSPEC=comspec");
             test.bin_.write("first/comspec",
                             "#!/bin/sh\n[ \"$1\" = /C ] && exec /bin/sh -c \"$2\"\n");
             std::filesystem::permissions(test.bin_ / "first/comspec",
                                          std::filesystem::perms::owner_all);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InProcessCompanionTest& test = *this;
        std::filesystem::remove_all(bin_ / "companion");
        std::filesystem::remove_all(bin_ / "first");
        std::filesystem::remove_all(bin_ / "then");
        bin_.make_folder("companion");
        bin_.make_folder("first");
        bin_.make_folder("then");
        environment_.resize(7);
        c.set_up(test);
        std::filesystem::remove(out("record"));
        run("velmor_companion_probe " + out("record") + " word", true);
        const std::string exe = record("record").exe;
        if (c.stand_in) {
            EXPECT_EQ(exe, "stand-in " + out("record") + " word");
        } else {
            EXPECT_NE(exe, this_binary());
            EXPECT_FALSE(exe.empty());
        }
    }
}

// The probe as a companion of this build runs in process: it notes the file it writes among the
// names the run keeps.
int noting_probe(const std::vector<std::string>& argv) {
    const int status = velmor::testing::companion_probe(argv);
    const std::filesystem::path record = argv.at(1);
    folder_index::added(record.parent_path(), record.filename().string());
    return status;
}

// The run's folders are kept across its own companion run in process, which hands back what it
// made; after a program executed they are read again. Either way the next lookup finds the file
// the command made, in another case.
TEST_F(InProcessCompanionTest, KeptFoldersFollowAnOwnCompanionAndAreReadAgainAfterAnother) {
    link_probe("companion");
    for (const bool in_process : {true, false}) {
        SCOPED_TRACE(in_process ? "in process" : "executed");
        std::filesystem::remove(work_ / "made.txt");
        const IndexEnabled enabled;
        ASSERT_EQ(try_resolve_dos_path("MADE.TXT", NameUse::Open).value(), "MADE.TXT");
        const unsigned long reads = folder_index::reads();
        run("velmor_companion_probe made.txt", in_process, noting_probe);
        EXPECT_EQ(try_resolve_dos_path("MADE.TXT", NameUse::Open).value(), "made.txt");
        EXPECT_EQ(folder_index::reads(), reads + (in_process ? 0 : 1));
    }
}

TEST(BuildIdentityTest, IsReadFromAProgramsFile) {
    EXPECT_EQ(build_identity_of_file(VELMOR_COMPANION_PROBE), std::string(own_build_identity()));
    EXPECT_EQ(build_identity_of_file(this_binary()), std::string(own_build_identity()));
    EXPECT_EQ(build_identity_of_file("/bin/sh"), std::nullopt);
    ScratchFolder folder;
    folder.write("short",
                 "\x7f"
                 "ELF");
    EXPECT_EQ(build_identity_of_file((folder / "short").string()), std::nullopt);
    EXPECT_EQ(build_identity_of_file((folder / "missing").string()), std::nullopt);
}

}  // namespace
}  // namespace velmor
