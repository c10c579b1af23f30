// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include "common/run_state.h"

namespace velmor {

// How a run ended, as far as whoever started it needs to know.
enum class RunEnd {
    Updated,  // the archive was updated
    Usage,    // no archive named: the usage line
    Aborted,  // the user pressed ESC
    Failed,   // any other end before the archive was updated
};

// The exit status of a run, as its caller sees it. An end by a signal is 128 + the signal
// (posix/end_signals.h).
enum class ExitCode : int {
    Success = 0,         // the archive was updated; also the usage line, ESC, --help, --version
    Failed = 1,          // every other end before the archive was updated
    InternalError = 70,  // a fault of the program itself (as sysexits' EX_SOFTWARE)
};

constexpr int exit_status(ExitCode code) {
    return static_cast<int>(code);
}

// The exit status for how a run ended: a caller can tell a prepared archive from a failed one.
constexpr ExitCode exit_code_of(RunEnd how) {
    switch (how) {
        case RunEnd::Updated:
        case RunEnd::Usage:
        case RunEnd::Aborted:
            return ExitCode::Success;
        case RunEnd::Failed:
            break;
    }
    return ExitCode::Failed;
}

// Where the run goes after a step of the phase order, or after the failure routing: on with the
// next step, on at a resume point, or to its end, and how it ended.
class Outcome {
  public:
    static constexpr Outcome next() { return Outcome(Kind::Next); }
    static constexpr Outcome go_on(ResumePoint at) { return Outcome(Kind::GoOn, at); }
    static constexpr Outcome end(RunEnd how) {
        return Outcome(Kind::End, ResumePoint::preview_start, how);
    }

    constexpr bool ends_run() const { return kind_ == Kind::End; }
    constexpr bool is_next() const { return kind_ == Kind::Next; }
    // Where go_on goes on; nothing for the other two.
    constexpr std::optional<ResumePoint> resume_point() const {
        return kind_ == Kind::GoOn ? std::optional<ResumePoint>(at_) : std::nullopt;
    }
    // How the run ended; nothing while it goes on.
    constexpr std::optional<RunEnd> run_end() const {
        return kind_ == Kind::End ? std::optional<RunEnd>(how_) : std::nullopt;
    }
    constexpr bool operator==(const Outcome&) const = default;

  private:
    enum class Kind { Next, GoOn, End };
    constexpr explicit Outcome(Kind kind, ResumePoint at = ResumePoint::preview_start,
                               RunEnd how = RunEnd::Failed)
        : kind_(kind), at_(at), how_(how) {}

    Kind kind_;
    ResumePoint at_;
    RunEnd how_;
};

}  // namespace velmor
