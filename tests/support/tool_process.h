// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmor::testing {

// How to start a program under test.
struct ProcessOptions {
    std::filesystem::path folder;                     // its current folder
    std::optional<std::filesystem::path> stdin_file;  // standard input from a file (else /dev/null)
    std::map<std::string, std::optional<std::string>> env;  // set (or, with nullopt, unset)
    std::optional<long> file_size_limit;                    // RLIMIT_FSIZE in bytes
    std::optional<uid_t> user;          // run as this user and its same-numbered group (needs root)
    std::function<void()> before_exec;  // called in the child last, before it starts the program
};

// How it ended and what it wrote.
struct ProcessResult {
    pid_t pid = -1;
    int exit_code = -1;  // -1 when killed by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

// A started program; its output goes to temporary files, collected by wait().
class Process {
  public:
    Process(const std::vector<std::string>& argv, const ProcessOptions& options);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    // True while it runs (reaps it when it has ended).
    bool running();
    ProcessResult wait();

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::filesystem::path out_path_;
    std::filesystem::path err_path_;
};

// Starts the program and waits for it. TZ is UTC unless the options say otherwise.
ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options);

// The id of a process that has ended: free, until the system hands it out again.
pid_t ended_process();

// The lines of a text (without their line ends).
std::vector<std::string> lines_of(const std::string& text);

}  // namespace velmor::testing
