// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>

#include "common/run_state.h"
#include "run/driver.h"

namespace velmor::testing {

// The steps of the phase order from the one entered at `first` (the first step of the order when
// nothing is given) through the one entered at `last`: found by their resume points, so that a
// step added or moved elsewhere in the order leaves the slice as it is. Fails the test and gives
// no steps when either is not in the order or `last` comes before `first`.
inline std::span<const PhaseStep> phase_steps(std::optional<ResumePoint> first, ResumePoint last) {
    const std::span<const PhaseStep> all = phase_sequence();
    const auto entered_at = [](ResumePoint point) {
        return [point](const PhaseStep& step) { return step.entry == point; };
    };
    const auto begin =
        first ? std::find_if(all.begin(), all.end(), entered_at(*first)) : all.begin();
    const auto end = std::find_if(begin, all.end(), entered_at(last));
    if (begin == all.end() || end == all.end()) {
        ADD_FAILURE() << "the phase order has no such steps";
        return {};
    }
    return {begin, end + 1};
}

}  // namespace velmor::testing
