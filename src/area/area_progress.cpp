// SPDX-License-Identifier: MIT
#include "area/area_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>

#include "dos/printable.h"
#include "posix/posix_io.h"
#include "posix/standard_output.h"

namespace velmor {

namespace {

using Kind = ArchiveResult::Kind;

std::string clock_text(double seconds) {
    const auto whole = static_cast<long long>(std::llround(seconds));
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

std::string signal_name(int signal) {
    switch (signal) {
        case SIGINT:
            return "Ctrl-C";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        case SIGQUIT:
            return "SIGQUIT";
        default:
            return "signal " + std::to_string(signal);
    }
}

std::size_t terminal_width() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) {
        return size.ws_col;
    }
    return 80;
}

// The rate and the time left, once there is a rate: ", 12.5 a second, 3 s left".
std::string pace_words(const AreaCounts& counts, std::chrono::duration<double> elapsed) {
    if (counts.done() == 0 || elapsed.count() <= 0) {
        return "";
    }
    const double rate = static_cast<double>(counts.done()) / elapsed.count();
    char text[64];
    std::snprintf(text, sizeof text, ", %.1f a second", rate);
    return std::string(text) + ", " +
           clock_text(static_cast<double>(counts.total - counts.done()) / rate) + " left";
}

}  // namespace

void AreaCounts::count(const std::string& shown, const ArchiveResult& result) {
    switch (result.kind) {
        case Kind::Prepared:
            ++prepared;
            break;
        case Kind::AlreadyPrepared:
            ++already;
            break;
        case Kind::Failed:
            ++failed;
            failures.emplace_back(shown, result.reason);
            break;
    }
}

AreaProgress::AreaProgress(bool terminal, bool dry_run)
    : terminal_(terminal),
      dry_run_(dry_run),
      copy_failures_(!same_output(STDOUT_FILENO, STDERR_FILENO)) {}

std::string AreaProgress::archive_line(const std::string& shown, const ArchiveResult& result,
                                       bool dry_run) {
    std::string line = printable_name(shown) + ": " + result_words(result.kind, dry_run);
    if (result.kind == Kind::Failed) {
        line += ": " + printable_name(result.reason);
    }
    return line + "\n";
}

std::string AreaProgress::progress_line(const AreaCounts& counts, bool dry_run,
                                        std::chrono::duration<double> elapsed, std::size_t width) {
    std::string line = std::to_string(counts.done()) + " of " + std::to_string(counts.total) +
                       " archives: " + std::to_string(counts.prepared) +
                       (dry_run ? " to prepare, " : " prepared, ") +
                       std::to_string(counts.already) + " already prepared, " +
                       std::to_string(counts.failed) + (dry_run ? " would fail" : " failed");
    const std::string pace = pace_words(counts, elapsed);
    if (line.size() + pace.size() <= width) {
        return line + pace;
    }
    // Too wide for the terminal: the same counts in fewer words, so that the time left shows.
    line = std::to_string(counts.done()) + " of " + std::to_string(counts.total) + ": " +
           std::to_string(counts.prepared) + (dry_run ? " to prepare, " : " prepared, ") +
           std::to_string(counts.already) + " already, " + std::to_string(counts.failed) +
           (dry_run ? " would fail" : " failed") + pace;
    if (line.size() > width) {
        line.resize(width);
    }
    return line;
}

std::string AreaProgress::summary_text(const AreaCounts& counts, bool dry_run, int stopped_by,
                                       std::chrono::duration<double> elapsed) {
    std::string text;
    if (stopped_by != 0) {
        text += "Stopped by " + signal_name(stopped_by) + ": " +
                std::to_string(counts.total - counts.done()) + " of " +
                std::to_string(counts.total) + " archives not started.\n";
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", elapsed.count());
    text += std::to_string(counts.done()) + " archives in " + seconds +
            " s: " + std::to_string(counts.prepared) + (dry_run ? " to prepare, " : " prepared, ") +
            std::to_string(counts.already) + " already prepared, " + std::to_string(counts.failed) +
            (dry_run ? " would fail" : " failed") + "\n";
    if (!counts.failures.empty()) {
        text += dry_run ? "Would fail:\n" : "Failed:\n";
        for (const auto& [shown, reason] : counts.failures) {
            text += "  " + printable_name(shown) + ": " + printable_name(reason) + "\n";
        }
    }
    return text;
}

void AreaProgress::write(const std::string& text) {
    if (!broken_ && !write_all(STDOUT_FILENO, text)) {
        broken_ = true;
        output_error_ = errno;
    }
}

void AreaProgress::clear_line() {
    if (line_shown_) {
        write("\r\033[K");
        line_shown_ = false;
    }
}

void AreaProgress::archive_done(const std::string& shown, const ArchiveResult& result,
                                const AreaCounts& counts) {
    // A caller that keeps only standard error (cron mails it) learns of each failure there, once:
    // not where standard output goes as well.
    if (result.kind == Kind::Failed && copy_failures_) {
        const std::string copy = "velmor-area: " + archive_line(shown, result, dry_run_);
        write_all(STDERR_FILENO, copy);
    }
    if (!terminal_) {
        write(archive_line(shown, result, dry_run_));
        return;
    }
    if (result.kind == Kind::Failed) {
        clear_line();
        write(archive_line(shown, result, dry_run_));
    }
    redraw(counts);
}

void AreaProgress::redraw(const AreaCounts& counts) {
    if (!terminal_) {
        return;
    }
    const std::string line = progress_line(
        counts, dry_run_, std::chrono::steady_clock::now() - start_, terminal_width() - 1);
    write("\r" + line + "\033[K");
    line_shown_ = true;
}

void AreaProgress::stopping(int signal, const AreaCounts& counts) {
    const std::string text = "Stopping (" + signal_name(signal) +
                             "): no more archives are started; the running ones end.\n";
    clear_line();
    write(text);
    redraw(counts);
}

void AreaProgress::summary(const AreaCounts& counts, int stopped_by) {
    if (terminal_) {
        redraw(counts);
        write("\n");
        line_shown_ = false;
    }
    write(summary_text(counts, dry_run_, stopped_by, std::chrono::steady_clock::now() - start_));
}

}  // namespace velmor
