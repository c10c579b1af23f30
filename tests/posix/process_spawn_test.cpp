// SPDX-License-Identifier: MIT
#include "posix/process_spawn.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

#include "posix/end_signals.h"
#include "support/scratch_folder.h"

namespace velmor {
namespace {

using velmor::testing::ScratchFolder;

// Standard output into a file for its lifetime.
class OutputToFile {
  public:
    explicit OutputToFile(const std::string& file) {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        dup2(fd, STDOUT_FILENO);
        close(fd);
    }
    OutputToFile(const OutputToFile&) = delete;
    OutputToFile& operator=(const OutputToFile&) = delete;
    ~OutputToFile() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

  private:
    int saved_ = -1;
};

char* const kNoEnvironment[] = {nullptr};

// A program run as a function ends as a program would: its status, its signal, an exception
// nobody caught as an abort; what it left in stdio is written, what the caller had waiting
// only once.
// A lock another thread held at the fork would stay locked in the forked process for ever.
TEST(ForkAndWaitDeathTest, IsNeverForkedFromTwoThreads) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EQ(thread_count(), 1U);
    EXPECT_DEATH(
        {
            std::thread waiting([] { std::this_thread::sleep_for(std::chrono::seconds(5)); });
            waiting.detach();
            fork_and_wait([] { return 0; }, -1, environ);
        },
        "2 threads where a program may be forked only from one");
}

TEST(ForkAndWait, EndsAsAProgramWould) {
    struct Case {
        const char* what;
        int (*program)();
        int exit_code;
        const char* output;
    };
    const Case cases[] = {
        {"a status", [] { return std::printf("unflushed") > 0 ? 7 : 0; }, 7, "before unflushed"},
        {"a signal", [] { return std::raise(SIGTERM); }, exit_status_of_signal(SIGTERM), "before "},
        {"an exception", []() -> int { throw std::runtime_error("not caught"); },
         exit_status_of_signal(SIGABRT), "before "},
        {"a signal the caller catches", [] { return std::raise(SIGHUP); },
         exit_status_of_signal(SIGHUP), "before "},
    };
    struct sigaction caught {};
    caught.sa_handler = [](int) {};
    sigemptyset(&caught.sa_mask);
    struct sigaction old {};
    sigaction(SIGHUP, &caught, &old);
    ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpawnResult result;
        {
            const OutputToFile output((folder / "out").string());
            std::printf("before ");
            result = fork_and_wait(c.program, -1, kNoEnvironment);
        }
        ASSERT_TRUE(result.started());
        EXPECT_EQ(result.exit_code(), c.exit_code);
        EXPECT_EQ(folder.read("out"), c.output);
    }
    sigaction(SIGHUP, &old, nullptr);
}

}  // namespace
}  // namespace velmor
