#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace velmor {

class Console;

// A command line that could not be run at all: too long, or no interpreter to run it.
class CommandFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::size_t kMaxCommandLine = 124;

// Runs one finished command line and waits for it; the exit status is never read.
class CommandRunner {
  public:
    virtual ~CommandRunner() = default;
    // Throws CommandFailure when nothing could be run.
    virtual void run_command(std::string_view line) = 0;
};

}  // namespace velmor
