#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "run/run_state.h"

namespace velmor {

struct Host;

// A step of the phase order. `entry` names the resume point at which the run can enter it; a
// step returns where the run jumps to (the E key's way back to preview_start), or nothing to go
// on with the next step.
struct PhaseStep {
    std::optional<ResumePoint> entry;
    std::optional<ResumePoint> (*run)(RunState&, Host&);
};

// The phases in their fixed order, from the support-file checks to the closing screen.
std::span<const PhaseStep> phase_sequence();

// Start-up: configuration folder, command tail, cursor, banner, usage line, the .ZIP completion.
void start_up(RunState& state, Host& host, std::string_view command_tail,
              const std::vector<std::string>& environment);

// Walks `steps` from the first, or from a resume point; file failures are routed. Returns when
// the last step has run (unless a step ended the run).
void run_steps(RunState& state, Host& host, std::span<const PhaseStep> steps,
               std::optional<ResumePoint> from = std::nullopt);

// The whole phase order, from the start or from a resume point.
void run_phases(RunState& state, Host& host, std::optional<ResumePoint> from = std::nullopt);

// One whole run on one archive. Every way it ends closes the open files and gives the console
// back; the exit code is always 0.
int run_velmor(Host& host, std::string_view command_tail,
               const std::vector<std::string>& environment);

}  // namespace velmor
