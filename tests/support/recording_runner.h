#pragma once

#include <string>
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

}  // namespace velmor::testing
