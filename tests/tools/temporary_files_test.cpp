// SPDX-License-Identifier: MIT
#include "posix/temporary_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dos/folder_index.h"
#include "support/index_enabled.h"
#include "support/scratch_folder.h"
#include "support/tool_process.h"
#include "tools/common/atomic_replacement.h"

namespace velmor {
namespace {

using testing::ended_process;

// Another process that makes a temporary file as the companions do (without locking it, so that
// only its being alive keeps the file), and runs until it is let go.
class OtherWriter {
  public:
    OtherWriter(const std::filesystem::path& folder, const TemporaryKind& kind) {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(go_), 0);
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(go_[1]);
            std::string templ = (folder / temporary_template("A.ZIP", kind)).string();
            const int fd = mkostemp(templ.data(), O_CLOEXEC);
            const std::string start = std::to_string(this_writer().start);
            const std::string said = fd >= 0 ? start + " " + templ : "";
            [[maybe_unused]] const ssize_t put = ::write(ready[1], said.data(), said.size());
            close(ready[1]);
            char c = 0;
            [[maybe_unused]] const ssize_t got = ::read(go_[0], &c, 1);
            _exit(0);
        }
        close(ready[1]);
        close(go_[0]);
        char buffer[4096];
        const ssize_t n = ::read(ready[0], buffer, sizeof buffer);
        close(ready[0]);
        const std::string said(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
        start_ = said.substr(0, said.find(' '));
        file_ = said.substr(said.find(' ') + 1);
    }
    OtherWriter(const OtherWriter&) = delete;
    OtherWriter& operator=(const OtherWriter&) = delete;
    ~OtherWriter() { end(); }

    void end() {
        if (pid_ > 0) {
            close(go_[1]);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    pid_t pid() const { return pid_; }
    const std::string& start() const { return start_; }
    std::filesystem::path file() const { return file_; }

  private:
    pid_t pid_ = -1;
    int go_[2] = {-1, -1};
    std::string start_;
    std::string file_;
};

TEST(TemporaryFilesTest, NamesCarryTheLeafTheProgramAndTheWriter) {
    const WriterId& self = this_writer();
    EXPECT_EQ(self.pid, getpid());
    EXPECT_NE(self.start, 0U) << "read from /proc";
    const std::string writer = std::to_string(self.pid) + "-" + std::to_string(self.start);
    EXPECT_EQ(temporary_template("A.ZIP", {"pkzip"}), ".A.ZIP.pkzip-" + writer + "-XXXXXX");
    EXPECT_EQ(temporary_template("FILE_ID.DIZ", {"edit", false}),
              "FILE_ID.DIZ.edit-" + writer + "-XXXXXX");
    EXPECT_EQ(temporary_template(std::string(300, 'L'), {"pkunzip"}),
              "." + std::string(kLeafBytes, 'L') + ".pkunzip-" + writer + "-XXXXXX");
}

TEST(TemporaryFilesTest, RemovesTheFileOfAWriterOnceItIsGone) {
    const testing::ScratchFolder folder;
    OtherWriter other(folder.path(), {"pkzip"});
    ASSERT_TRUE(std::filesystem::exists(other.file()));
    remove_abandoned_temporaries(folder.path(), {"pkzip"}, "A.ZIP");
    EXPECT_TRUE(std::filesystem::exists(other.file())) << "its writer runs";
    other.end();
    remove_abandoned_temporaries(folder.path(), {"pkzip"}, "A.ZIP");
    EXPECT_FALSE(std::filesystem::exists(other.file()));
}

TEST(TemporaryFilesTest, RemovesOnlyFilesProvenAbandoned) {
    const testing::ScratchFolder folder;
    OtherWriter alive(folder.path(), {"other"});
    const std::string gone = std::to_string(ended_process()) + "-4242";
    const std::string running = std::to_string(alive.pid()) + "-" + alive.start();
    // The id of a running process that started at another time: it went to another process.
    const std::string reused =
        std::to_string(alive.pid()) + "-" + std::to_string(std::stoull(alive.start()) + 1);
    const std::vector<std::string> removed = {
        ".A.ZIP.pkzip-" + gone + "-aB3dEf",
        ".A.ZIP.pkzip-" + reused + "-Zz9Zz9",
    };
    struct Kept {
        std::string name;
        const char* why;
    };
    std::vector<Kept> kept = {
        {".A.ZIP.pkzip-" + running + "-aB3dEf", "its writer runs"},
        {".A.ZIP.pkzip-" + std::to_string(alive.pid()) + "-0-aB3dEf",
         "a writer of that id runs, started when the name does not say"},
        {".A.ZIP.pkzip-" + gone + "-xYz123", "locked: a writer elsewhere holds it"},
        {".A.ZIP.pkunzip-" + gone + "-aB3dEf", "another program's"},
        {".B.ZIP.pkzip-" + gone + "-aB3dEf", "another archive's"},
        {"A.ZIP.pkzip-" + gone + "-aB3dEf", "not hidden"},
        {".notes.pkzip-2024-backup", "not the shape of the name"},
        {".A.ZIP.pkzip-" + std::to_string(ended_process()) + "-aB3dEf", "no start time"},
        {".A.ZIP.pkzip-" + gone + "-aB3dE", "a short unique part"},
        {".A.ZIP.pkzip-" + gone + "-aB3d.f", "a dot in the unique part"},
        {".A.ZIP.pkzip-0" + gone + "-aB3dEf", "a leading zero"},
        {".A.ZIP.pkzip--4242-aB3dEf", "no process id"},
        {"..pkzip-" + gone + "-aB3dEf", "no leaf"},
    };
    for (const std::string& name : removed) {
        folder.write(name, "partial");
    }
    for (const Kept& k : kept) {
        folder.write(k.name, "partial");
    }
    const int lock = open((folder / kept[2].name).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    // Named like one, but no regular file of ours.
    const std::string link = ".A.ZIP.pkzip-" + gone + "-LiNk00";
    std::filesystem::create_symlink(folder / kept.back().name, folder / link);
    kept.push_back({link, "a symbolic link"});
    const std::string sub = ".A.ZIP.pkzip-" + gone + "-FoLdEr";
    folder.make_folder(sub);
    kept.push_back({sub, "a folder"});
    if (geteuid() == 0) {
        const std::string theirs = ".A.ZIP.pkzip-" + gone + "-nobody";
        folder.write(theirs, "partial");
        ASSERT_EQ(chown((folder / theirs).c_str(), 65534, 65534), 0);
        kept.push_back({theirs, "another user's"});
    }

    remove_abandoned_temporaries(folder.path(), {"pkzip"}, "A.ZIP");
    close(lock);

    for (const std::string& name : removed) {
        EXPECT_FALSE(folder.exists(name)) << name;
    }
    for (const Kept& k : kept) {
        EXPECT_TRUE(folder.exists(k.name)) << k.name << ": " << k.why;
    }
    if (geteuid() != 0) {
        GTEST_LOG_(INFO) << "another user's file not tried: needs root";
    }
}

TEST(TemporaryFilesTest, WithoutALeafEveryFileOfTheProgramIsLookedAt) {
    const testing::ScratchFolder folder;
    const std::string gone = std::to_string(ended_process()) + "-17";
    folder.write(".A.TXT.pkunzip-" + gone + "-aaaaaa", "");
    folder.write(".B.TXT.pkunzip-" + gone + "-bbbbbb", "");
    folder.write("C.TXT.edit-" + gone + "-cccccc", "");
    folder.write(".D.TXT.edit-" + gone + "-dddddd", "");

    remove_abandoned_temporaries(folder.path(), {"pkunzip"});
    remove_abandoned_temporaries(folder.path(), {"edit", false});

    EXPECT_FALSE(folder.exists(".A.TXT.pkunzip-" + gone + "-aaaaaa"));
    EXPECT_FALSE(folder.exists(".B.TXT.pkunzip-" + gone + "-bbbbbb"));
    EXPECT_FALSE(folder.exists("C.TXT.edit-" + gone + "-cccccc"));
    // Seen without its dot, as the copy of ".D.TXT": edit's own as well.
    EXPECT_FALSE(folder.exists(".D.TXT.edit-" + gone + "-dddddd"));
}

// Given the names a run read already, only those are looked at: the folder is not read again.
TEST(TemporaryFilesTest, GivenTheNamesOnlyThoseAreLookedAt) {
    const testing::ScratchFolder folder;
    const std::string gone = std::to_string(ended_process()) + "-17";
    const std::string named = ".A.ZIP.pkzip-" + gone + "-aaaaaa";
    const std::string unnamed = ".A.ZIP.pkzip-" + gone + "-bbbbbb";
    folder.write(named, "");
    folder.write(unnamed, "");
    const std::vector<std::string> names{"A.ZIP", named, ".A.ZIP.pkzip-" + gone + "-cccccc"};

    remove_abandoned_temporaries(folder.path(), {"pkzip"}, "A.ZIP", &names);

    EXPECT_FALSE(folder.exists(named));
    EXPECT_TRUE(folder.exists(unnamed)) << "not among the names";
}

// Run in process by velmor, the sweep looks only at the names the run keeps and takes those it
// removes out of them.
TEST(TemporaryFilesTest, AmongTheNamesKeptThoseRemovedGoFromThem) {
    const testing::ScratchFolder folder;
    const testing::InFolder in(folder.path());
    const std::string gone = std::to_string(ended_process()) + "-17";
    folder.write("A.ZIP", "");
    folder.write(".A.ZIP.pkzip-" + gone + "-aaaaaa", "");
    const testing::IndexEnabled enabled;
    ASSERT_NE(folder_index::names(""), nullptr);
    folder.write(".A.ZIP.pkzip-" + gone + "-bbbbbb", "");

    remove_abandoned_among_kept("", {"pkzip"}, "A.ZIP");

    EXPECT_EQ(*folder_index::names(""), std::vector<std::string>{"A.ZIP"});
    EXPECT_FALSE(folder.exists(".A.ZIP.pkzip-" + gone + "-aaaaaa"));
    EXPECT_TRUE(folder.exists(".A.ZIP.pkzip-" + gone + "-bbbbbb")) << "not among the names";
}

}  // namespace
}  // namespace velmor
