#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_runner.h"

namespace velmor::testing {

// Records the command lines it is given and runs nothing.
class RecordingRunner : public CommandRunner {
  public:
    void run_command(std::string_view line) override {
        if (line.size() > kMaxCommandLine) {
            throw CommandFailure("command line too long");
        }
        lines.emplace_back(line);
    }
    std::vector<std::string> lines;
};

// Records each command line and then, as the external program would, acts on the files.
class ActingRunner : public RecordingRunner {
  public:
    void run_command(std::string_view line) override {
        RecordingRunner::run_command(line);
        if (act) {
            act(lines.back());
        }
    }
    std::function<void(const std::string& line)> act;
};

}  // namespace velmor::testing
