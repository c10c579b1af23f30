#include "tools/atomic_replacement.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace velmor {
namespace {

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

}  // namespace
}  // namespace velmor
