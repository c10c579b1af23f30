#include "run/driver.h"

#include <algorithm>
#include <array>

#include "platform/command_runner.h"
#include "platform/console.h"
#include "platform/file_failure.h"
#include "prepare/description_extraction.h"
#include "prepare/support_files.h"
#include "run/command_tail.h"
#include "run/end_run.h"
#include "run/failure_routing.h"
#include "run/host.h"
#include "run/screens.h"
#include "textfile/open_files.h"

namespace velmor {
namespace {

using StepResult = std::optional<ResumePoint>;

StepResult empty_step(RunState& /*state*/, Host& /*host*/) { return std::nullopt; }

// A phase segment that always goes on with the next step.
template <void (*Segment)(RunState&, Host&)>
StepResult step(RunState& state, Host& host) {
    Segment(state, host);
    return std::nullopt;
}

StepResult closing_screen_step(RunState& state, Host& host) { show_closing_screen(state, host); }

// The E key's append as a resume point: it has no caller to return to, so the run ends after it.
StepResult tag_append_resume(RunState& /*state*/, Host& /*host*/) { end_run(); }

constexpr std::array kSequence = {
    // Support-file checks.
    PhaseStep{std::nullopt, step<check_tag_and_comment_files>},
    PhaseStep{ResumePoint::after_comment_check, step<read_insert_list>},
    PhaseStep{ResumePoint::after_insert_list, step<check_listed_files>},
    // Description extraction.
    PhaseStep{std::nullopt, step<remove_old_description>},
    PhaseStep{ResumePoint::after_old_description_removed, step<extract_from_archive>},
    // The review, skipped with /NP.
    PhaseStep{ResumePoint::preview_start, empty_step},
    PhaseStep{ResumePoint::preview_tag_lines, empty_step},
    // Finishing.
    PhaseStep{std::nullopt, empty_step},  // final tag append
    PhaseStep{std::nullopt, empty_step},  // archive update
    PhaseStep{std::nullopt, closing_screen_step},
    // Outside the order: reached only from the failure routing.
    PhaseStep{ResumePoint::tag_append_step, tag_append_resume},
};

std::size_t index_of(ResumePoint point) {
    auto it = std::find_if(kSequence.begin(), kSequence.end(),
                           [point](const PhaseStep& s) { return s.entry == point; });
    return static_cast<std::size_t>(it - kSequence.begin());
}

}  // namespace

std::span<const PhaseStep> phase_sequence() { return kSequence; }

void start_up(RunState& state, Host& host, std::string_view command_tail,
              const std::vector<std::string>& environment) {
    Console& console = host.console;
    read_config_dir(state, environment);
    parse_command_tail(state, command_tail);
    state.tag_appended = false;
    state.version_text = "1.06";
    console.set_cursor_shape(10, 11);
    console.clear_screen();
    draw_banner(state, console);
    if (state.archive_name.empty()) {
        print_bullet_line(console, " Usage: VELMOR FILENAME[.ZIP] [/NP (No Pause)]");
        end_run();
    }
    const std::string_view name = state.archive_name;
    if (!name.ends_with(".ZIP")) {
        state.archive_name += ".ZIP";
    }
}

void run_phases(RunState& state, Host& host, std::optional<ResumePoint> from) {
    std::size_t i = from ? index_of(*from) : 0;
    while (i < kSequence.size()) {
        try {
            StepResult jump = kSequence[i].run(state, host);
            i = jump ? index_of(*jump) : i + 1;
        } catch (const FileFailure& failure) {
            // A missing file is routed by the stage in force; every other failure ends the run
            // without a message.
            if (failure.kind() != FileError::FileNotFound) {
                end_run();
            }
            const Outcome outcome = route_file_not_found(state, host, failure);
            if (outcome.ends_run()) {
                end_run();
            }
            i = index_of(*outcome.go_on_at);
        } catch (const CommandFailure&) {
            end_run();
        }
    }
}

int run_velmor(Host& host, std::string_view command_tail,
               const std::vector<std::string>& environment) {
    RunState state;
    try {
        start_up(state, host, command_tail, environment);
        run_phases(state, host);
    } catch (const RunEnded&) {
    } catch (...) {
        // A failure of the console or of memory: the run ends as every run does.
    }
    host.files.close_all();
    host.console.restore();
    return 0;
}

}  // namespace velmor
