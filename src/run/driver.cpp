#include "run/driver.h"

#include <algorithm>
#include <array>

#include "platform/command_runner.h"
#include "platform/console.h"
#include "platform/file_failure.h"
#include "finish/archive_update.h"
#include "finish/tag_append.h"
#include "prepare/description_extraction.h"
#include "prepare/support_files.h"
#include "review/countdown.h"
#include "review/listing_preview.h"
#include "run/command_tail.h"
#include "run/end_run.h"
#include "run/failure_routing.h"
#include "run/host.h"
#include "run/screens.h"
#include "textfile/open_files.h"

namespace velmor {
namespace {

using StepResult = std::optional<ResumePoint>;

// A phase segment that always goes on with the next step.
template <void (*Segment)(RunState&, Host&)>
StepResult step(RunState& state, Host& host) {
    Segment(state, host);
    return std::nullopt;
}

// TAG.1 was there when the run checked it. Gone since, the tag lines of the review cannot be
// shown or appended, and routing it as a missing description would only meet it again: the run
// ends without a message, as it does when the final append finds it gone.
template <void (*Segment)(RunState&, Host&)>
void needing_tag1(RunState& state, Host& host) {
    try {
        Segment(state, host);
    } catch (const FileFailure& failure) {
        if (failure.kind() == FileError::FileNotFound) {
            end_run();
        }
        throw;
    }
}

StepResult review_start(RunState& state, Host& host) {
    if (!state.no_pause) {
        show_preview(state, host);
    }
    return std::nullopt;
}

StepResult review_rest(RunState& state, Host& host) {
    if (state.no_pause) {
        return std::nullopt;
    }
    needing_tag1<show_preview_tag_lines>(state, host);
    switch (run_countdown(state, host)) {
        case CountdownEnd::Abort:
            end_run();
        case CountdownEnd::Edit:
            needing_tag1<run_edit_loop>(state, host);
            return ResumePoint::preview_start;
        case CountdownEnd::GoOn:
            break;
    }
    return std::nullopt;
}

StepResult closing_screen_step(RunState& state, Host& host) {
    show_closing_screen(state, host);
}

// The E key's append as a resume point: it has no caller to return to, so the run ends after it.
StepResult tag_append_resume(RunState& state, Host& host) {
    tag_append_step(state, host);
    end_run();
}

constexpr std::array kSequence = {
    // Support-file checks.
    PhaseStep{std::nullopt, step<check_tag_and_comment_files>},
    PhaseStep{ResumePoint::after_comment_check, step<read_insert_list>},
    PhaseStep{ResumePoint::after_insert_list, step<check_listed_files>},
    // Description extraction.
    PhaseStep{std::nullopt, step<remove_old_description>},
    PhaseStep{ResumePoint::after_old_description_removed, step<extract_from_archive>},
    // The review, skipped with /NP.
    PhaseStep{ResumePoint::preview_start, review_start},
    PhaseStep{ResumePoint::preview_tag_lines, review_rest},
    // Finishing.
    PhaseStep{std::nullopt, step<final_tag_append>},
    PhaseStep{std::nullopt, step<update_archive>},
    PhaseStep{std::nullopt, closing_screen_step},
    // Outside the order: reached only from the failure routing.
    PhaseStep{ResumePoint::tag_append_step, tag_append_resume},
};

std::size_t index_of(std::span<const PhaseStep> steps, ResumePoint point) {
    auto it = std::find_if(steps.begin(), steps.end(),
                           [point](const PhaseStep& s) { return s.entry == point; });
    return static_cast<std::size_t>(it - steps.begin());
}

}  // namespace

std::span<const PhaseStep> phase_sequence() {
    return kSequence;
}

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

void run_steps(RunState& state, Host& host, std::span<const PhaseStep> steps,
               std::optional<ResumePoint> from) {
    std::size_t i = from ? index_of(steps, *from) : 0;
    while (i < steps.size()) {
        try {
            StepResult jump = steps[i].run(state, host);
            i = jump ? index_of(steps, *jump) : i + 1;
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
            i = index_of(steps, *outcome.go_on_at);
        } catch (const CommandFailure&) {
            end_run();
        }
    }
}

void run_phases(RunState& state, Host& host, std::optional<ResumePoint> from) {
    run_steps(state, host, kSequence, from);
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
