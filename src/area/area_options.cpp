// SPDX-License-Identifier: MIT
#include "area/area_options.h"

#include <charconv>
#include <string_view>

#ifndef VELMOR_VERSION
#error "VELMOR_VERSION must be the project's version"
#endif

namespace velmor {

namespace {

// The most archives prepared at once: far more than any machine has cores.
constexpr unsigned kMostJobs = 1024;

std::optional<unsigned> job_count(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0 ||
        value > kMostJobs) {
        return std::nullopt;
    }
    return value;
}

AreaCommandLine usage_error(std::string error) {
    AreaCommandLine line;
    line.ask = AreaCommandLine::Ask::UsageError;
    line.error = std::move(error);
    return line;
}

}  // namespace

AreaCommandLine parse_area_command_line(const std::vector<std::string>& arguments,
                                        unsigned processors) {
    AreaCommandLine line;
    AreaOptions& options = line.options;
    options.jobs = processors == 0 ? 1 : processors;
    bool names_only = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (names_only || word.empty() || word.front() != '-' || word == "-") {
            options.folders.push_back(word);
            continue;
        }
        // An option's value: the rest of the word (-j4, --report=FILE) or the next word.
        const auto value = [&](std::string_view option) -> std::optional<std::string> {
            if (word.size() > option.size()) {
                const std::size_t skip = option.size() + (word[option.size()] == '=' ? 1 : 0);
                return word.substr(skip);
            }
            if (i + 1 < arguments.size()) {
                return arguments[++i];
            }
            return std::nullopt;
        };
        const auto is = [&](std::string_view option, bool takes_value) {
            if (!word.starts_with(option)) {
                return false;
            }
            if (word.size() == option.size()) {
                return true;
            }
            // A short option's value may follow at once; a long one's after "=".
            return takes_value && (option.size() == 2 || word[option.size()] == '=');
        };
        if (word == "--") {
            names_only = true;
        } else if (word == "--help" || word == "-h") {
            line.ask = AreaCommandLine::Ask::Help;
            return line;
        } else if (word == "--version") {
            line.ask = AreaCommandLine::Ask::Version;
            return line;
        } else if (word == "-r" || word == "--recursive") {
            options.recursive = true;
        } else if (word == "-n" || word == "--dry-run") {
            options.dry_run = true;
        } else if (is("-j", true) || is("--jobs", true)) {
            const std::optional<std::string> text = value(word.starts_with("--") ? "--jobs" : "-j");
            const std::optional<unsigned> jobs = text ? job_count(*text) : std::nullopt;
            if (!jobs) {
                return usage_error("-j needs a number of archives at once, 1 to " +
                                   std::to_string(kMostJobs));
            }
            options.jobs = *jobs;
        } else if (is("--report", true) || is("--listing", true)) {
            const bool report = word.starts_with("--report");
            const std::optional<std::string> file = value(report ? "--report" : "--listing");
            if (!file || file->empty()) {
                return usage_error(std::string(report ? "--report" : "--listing") +
                                   " needs a file name");
            }
            (report ? options.report : options.listing) = *file;
        } else {
            return usage_error("unknown option " + word);
        }
    }
    if (options.folders.empty()) {
        options.folders.emplace_back(".");
    }
    return line;
}

std::string area_help_text() {
    return "Usage: velmor-area [OPTION]... [FOLDER]...\n"
           "       velmor-area --help | --version\n"
           "\n"
           "Prepares every ZIP archive of each FOLDER (the current folder when none is\n"
           "named) as 'velmor NAME /NP' run in that folder would: the description with\n"
           "the tag lines of TAG.1, the comment of COMMENT.TXT and the files of INSERT.LST,\n"
           "from the same support files. Each archive is prepared in a working folder of\n"
           "its own inside its folder, several at once; an archive that already holds all\n"
           "of it is left as it is.\n"
           "\n"
           "  -j, --jobs N      prepare N archives at once (default: the processors)\n"
           "  -r, --recursive   the archives of the sub-folders too\n"
           "  -n, --dry-run     say what a real run would do to each archive, change\n"
           "                    nothing\n"
           "      --report FILE one JSON object per archive, a line each\n"
           "      --listing FILE  the file listing of the archives, as the preview shows\n"
           "                    an entry, in name order, code page 437, CR LF\n"
           "  -h, --help        this text\n"
           "      --version     the version\n"
           "\n"
           "An archive is a file whose name ends in .zip in any case. On a terminal one\n"
           "line shows the progress; elsewhere each archive gets a line. Ctrl-C starts no\n"
           "more archives, lets the running ones end and prints the summary.\n"
           "\n"
           "Exit status: 0 when no archive failed, 1 when any did, 2 for a usage error,\n"
           "128 + n when ended by signal n (130 for Ctrl-C).\n"
           "\n"
           "The manual page velmor-area(1) says it all at length.\n";
}

std::string area_version_text() {
    return "velmor-area " VELMOR_VERSION "\n";
}

}  // namespace velmor
