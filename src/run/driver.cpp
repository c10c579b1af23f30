// SPDX-License-Identifier: MIT
#include "run/driver.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "common/host.h"
#include "common/status_line.h"
#include "dos/file_failure.h"
#include "dos/folder_index.h"
#include "finish/archive_update.h"
#include "finish/tag_append.h"
#include "platform/commands/command_runner.h"
#include "platform/lock/folder_lock.h"
#include "platform/terminal/console.h"
#include "prepare/description_extraction.h"
#include "prepare/support_files.h"
#include "review/countdown.h"
#include "review/listing_preview.h"
#include "run/command_tail.h"
#include "run/config_folder.h"
#include "run/failure_routing.h"
#include "run/screens.h"
#include "textfile/open_files.h"

#ifndef VELMOR_VERSION
#error "VELMOR_VERSION must be the project's version"
#endif

namespace velmor {
namespace {

// A phase segment that always goes on with the next step.
template <void (*Segment)(RunState&, Host&)>
Outcome step(RunState& state, Host& host) {
    Segment(state, host);
    return Outcome::next();
}

// TAG.1 was there when the run checked it. Gone since (or FILE_ID.DIZ not to be created for the
// E key's append), the tag lines of the review cannot be shown or appended, and routing it as a
// missing description would only meet it again, after building the description from TAG.2 over
// the one the user has: the run ends and says which file was missing.
template <void (*Segment)(RunState&, Host&)>
bool tag1_still_there(RunState& state, Host& host) {
    try {
        Segment(state, host);
    } catch (const FileFailure& failure) {
        if (failure.kind() == FileError::FileNotFound) {
            print_failure_line(host, failure);
            return false;
        }
        throw;
    }
    return true;
}

// The DOS limit on a command line holds for every interpreter: every line the run will hand over
// is checked before the first one runs, not found too long after the user has edited.
Outcome command_lines_fit(RunState& state, Host& host) {
    host.commands.check_command_line(extractor_command_line(state));
    if (!state.no_pause) {
        host.commands.check_command_line(editor_command_line());
    }
    for (const std::string& line : archiver_command_lines(state)) {
        host.commands.check_command_line(line);
    }
    return Outcome::next();
}

Outcome review_start(RunState& state, Host& host) {
    if (!state.no_pause) {
        show_preview(state, host);
    }
    return Outcome::next();
}

Outcome review_rest(RunState& state, Host& host) {
    if (state.no_pause) {
        return Outcome::next();
    }
    if (!tag1_still_there<show_preview_tag_lines>(state, host)) {
        return Outcome::end(RunEnd::Failed);
    }
    switch (run_countdown(state, host)) {
        case CountdownEnd::Abort:
            return Outcome::end(RunEnd::Aborted);
        case CountdownEnd::Edit:
            if (!tag1_still_there<run_edit_loop>(state, host)) {
                return Outcome::end(RunEnd::Failed);
            }
            return Outcome::go_on(ResumePoint::preview_start);
        case CountdownEnd::GoOn:
            break;
    }
    return Outcome::next();
}

Outcome closing_screen_step(RunState& state, Host& host) {
    show_closing_screen(state, host.console);
    return Outcome::end(RunEnd::Updated);
}

// The E key's append as a resume point, reached only when the final append met a missing file
// (the routing has said which). It has no caller to return to, so the run ends after it. It
// never goes round again: the final append still holds FILE_ID.DIZ open, and a FILE_ID.DIZ that
// could not be created would not be now either.
Outcome tag_append_resume(RunState& state, Host& host) {
    try {
        tag_append_step(state, host);
    } catch (const FileFailure&) {  // NOLINT(bugprone-empty-catch)
    }
    return Outcome::end(RunEnd::Failed);
}

constexpr std::array kSequence = {
    // Support-file checks.
    PhaseStep{std::nullopt, step<check_tag_and_comment_files>},
    PhaseStep{ResumePoint::after_comment_check, step<read_insert_list>},
    PhaseStep{ResumePoint::after_insert_list, step<check_listed_files>},
    PhaseStep{std::nullopt, command_lines_fit},
    // Description extraction.
    PhaseStep{std::nullopt, step<remove_old_description>},
    PhaseStep{ResumePoint::after_old_description_removed, extract_from_archive},
    // The review, skipped with /NP.
    PhaseStep{ResumePoint::preview_start, review_start},
    PhaseStep{ResumePoint::preview_tag_lines, review_rest},
    // Finishing.
    PhaseStep{std::nullopt, step<final_tag_append>},
    PhaseStep{std::nullopt, update_archive},
    PhaseStep{std::nullopt, closing_screen_step},
    // Outside the order: reached only from the failure routing.
    PhaseStep{ResumePoint::tag_append_step, tag_append_resume},
};

std::size_t index_of(std::span<const PhaseStep> steps, ResumePoint point) {
    auto it = std::find_if(steps.begin(), steps.end(),
                           [point](const PhaseStep& s) { return s.entry == point; });
    return static_cast<std::size_t>(it - steps.begin());
}

// Where a failed step sends the run: a missing file by the stage in force, every other failure
// to the end, with a status line that says what failed.
Outcome route_failure(RunState& state, Host& host, const FileFailure& failure) {
    if (failure.kind() != FileError::FileNotFound) {
        print_failure_line(host, failure);
        return Outcome::end(RunEnd::Failed);
    }
    return route_file_not_found(state, host, failure);
}

// How long a run waits for its folder when nobody is at the terminal to end the wait.
constexpr std::chrono::seconds kUnattendedLockWait{60};

// The phases with the folder locked, never without: a run that cannot have the lock, or not in
// time, ends before it touches anything.
RunEnd run_locked(RunState& state, Host& host) {
    LockWait wait;
    wait.waiting = [&](LockHolder holder) {
        print_bullet_line(host.console,
                          holder == LockHolder::VelmorRun
                              ? " Another run of Velmor works in this folder; waiting for it to "
                                "end..."
                              : " Another program holds this folder's lock; waiting for it to "
                                "let go...");
        host.console.flush();
    };
    if (!host.console.interactive()) {
        wait.limit = kUnattendedLockWait;
    }
    const FolderLock lock = FolderLock::take(".", FolderLock::shared_lock_folder(), wait);
    switch (lock.state()) {
        case FolderLock::State::Held: {
            // A crowded folder is read while the run starts (from the program's start where it
            // could be), its lock held.
            folder_index::held(".");
            const folder_index::ReadAhead ahead(".");
            return run_phases(state, host).run_end().value_or(RunEnd::Failed);
        }
        case FolderLock::State::StillTaken:
            print_ending_line(host.console, " The folder is still locked after " +
                                                std::to_string(kUnattendedLockWait.count()) +
                                                " seconds; nothing was done");
            break;
        case FolderLock::State::Unavailable:
            print_ending_line(host.console, " This folder cannot be locked; nothing was done");
            break;
    }
    return RunEnd::Failed;
}

// A status line of the log as a line of the program's own: "velmor: REASON" for the bullet and
// REASON (the bullet as the log shows it in UTF-8, or as its code page 437 byte).
std::string as_program_line(std::string_view line) {
    for (const std::string_view bullet :
         {std::string_view("\xE2\x96\xA0"), std::string_view("\xFE")}) {
        if (line.starts_with(bullet)) {
            line.remove_prefix(bullet.size());
            break;
        }
    }
    while (line.starts_with(' ')) {
        line.remove_prefix(1);
    }
    return "velmor: " + std::string(line);
}

// A failed run tells standard error why once the terminal is given back: a log's last line (the
// one that says why), for a caller that keeps only standard error; and, when it ended at the check
// of TAG.1 or TAG.2, where it looked for them and why there. Neither is written twice to one
// place: not the line where the log itself goes, not the folder where the status lines named it.
void tell_standard_error(const RunState& state, const Host& host) {
    const bool same_place = host.console.shares_output_with(fileno(stderr));
    std::string told;
    if (const std::optional<std::string> line = host.console.last_logged_line();
        line && !same_place) {
        told += as_program_line(*line) + "\n";
    }
    const bool at_support_check =
        state.stage == Stage::Tag1Check || state.stage == Stage::Tag2Check;
    if (at_support_check && (state.config_dir.empty() || !same_place)) {
        told += config_folder_note(state.config_dir, host.environment, host.system_config_folder) +
                "\n";
    }
    std::fwrite(told.data(), 1, told.size(), stderr);
}

}  // namespace

std::span<const PhaseStep> phase_sequence() {
    return kSequence;
}

Outcome start_up(RunState& state, Host& host, std::string_view command_tail) {
    Console& console = host.console;
    state.config_dir = read_config_dir(host.environment, host.system_config_folder);
    parse_command_tail(state, command_tail);
    state.tag_appended = false;
    state.version_text = VELMOR_VERSION;
    console.set_cursor_shape(10, 11);
    console.clear_screen();
    draw_banner(state, console);
    if (state.archive_name.empty()) {
        print_bullet_line(console, " Usage: VELMOR FILENAME[.ZIP] [/NP (No Pause)]");
        return Outcome::end(RunEnd::Usage);
    }
    const std::string_view name = state.archive_name;
    if (!name.ends_with(".ZIP")) {
        state.archive_name += ".ZIP";
    }
    return Outcome::next();
}

Outcome run_steps(RunState& state, Host& host, std::span<const PhaseStep> steps,
                  std::optional<ResumePoint> from) {
    std::size_t i = from ? index_of(steps, *from) : 0;
    while (i < steps.size()) {
        Outcome outcome = Outcome::next();
        try {
            outcome = steps[i].run(state, host);
        } catch (const FileFailure& failure) {
            outcome = route_failure(state, host, failure);
        } catch (const CommandFailure& failure) {
            // The line holds the host's names.
            print_ending_line(host.console, " " + host.screen_name(failure.what()));
            outcome = Outcome::end(RunEnd::Failed);
        }
        if (outcome.ends_run()) {
            return outcome;
        }
        const std::optional<ResumePoint> at = outcome.resume_point();
        i = at ? index_of(steps, *at) : i + 1;
    }
    return Outcome::next();
}

Outcome run_phases(RunState& state, Host& host, std::optional<ResumePoint> from) {
    return run_steps(state, host, kSequence, from);
}

int end_run(Host& host, RunEnd how) {
    host.files.close_all();
    host.console.restore();
    return exit_status(exit_code_of(how));
}

int run_velmor(Host& host, std::string_view command_tail, std::string_view replace_tags) {
    RunState state;
    state.replace_tags = replace_tags;
    RunEnd how = RunEnd::Failed;
    std::optional<std::string> console_lost;
    try {
        const Outcome started = start_up(state, host, command_tail);
        if (started.ends_run()) {
            how = *started.run_end();
        } else {
            how = run_locked(state, host);
        }
    } catch (const ConsoleFailure& failure) {
        // The screen or keyboard is gone: the run ends as every run does, and says why where it
        // still can, rather than the last line of a log that stopped.
        console_lost = failure.what();
    } catch (const std::bad_alloc&) {  // NOLINT(bugprone-empty-catch)
    } catch (const std::exception& fault) {
        end_run(host, RunEnd::Failed);
        std::fprintf(stderr, "velmor: internal error: %s\n", fault.what());
        return exit_status(ExitCode::InternalError);
    } catch (...) {
        end_run(host, RunEnd::Failed);
        std::fputs("velmor: internal error: an unknown exception\n", stderr);
        return exit_status(ExitCode::InternalError);
    }
    const int status = end_run(host, how);
    if (console_lost) {
        std::fprintf(stderr, "velmor: %s\n", console_lost->c_str());
    } else if (how == RunEnd::Failed) {
        tell_standard_error(state, host);
    }
    return status;
}

}  // namespace velmor
