#pragma once

#include <optional>

#include "common/run_state.h"

namespace velmor {

// Where the run goes after a step of the phase order, or after the failure routing: on with the
// next step, on at a resume point, or to its end.
class Outcome {
  public:
    static constexpr Outcome next() { return Outcome(Kind::Next); }
    static constexpr Outcome go_on(ResumePoint at) { return Outcome(Kind::GoOn, at); }
    static constexpr Outcome end() { return Outcome(Kind::End); }

    constexpr bool ends_run() const { return kind_ == Kind::End; }
    constexpr bool is_next() const { return kind_ == Kind::Next; }
    // Where go_on goes on; nothing for the other two.
    constexpr std::optional<ResumePoint> resume_point() const {
        return kind_ == Kind::GoOn ? std::optional<ResumePoint>(at_) : std::nullopt;
    }
    constexpr bool operator==(const Outcome&) const = default;

  private:
    enum class Kind { Next, GoOn, End };
    constexpr explicit Outcome(Kind kind, ResumePoint at = ResumePoint::preview_start)
        : kind_(kind), at_(at) {}

    Kind kind_;
    ResumePoint at_;
};

}  // namespace velmor
