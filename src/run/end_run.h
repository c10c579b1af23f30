#pragma once

namespace velmor {

// Thrown by end_run; the driver catches it at the top of the run, closes every open file,
// restores the console and exits with code 0.
struct RunEnded {};

[[noreturn]] void end_run();

}  // namespace velmor
