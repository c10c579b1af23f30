// SPDX-License-Identifier: MIT
#include "area/area_options.h"

#include <getopt.h>

#include <array>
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

// What a missing or wrong value says: -j's own words, else the option's name and what it needs.
std::string missing_value_words(int short_option, const std::string& word) {
    if (short_option == 'j' || word.starts_with("--j")) {
        return "-j needs a number of archives at once, 1 to " + std::to_string(kMostJobs);
    }
    const std::string name = word.substr(0, word.find('='));
    if (name.starts_with("--listing-")) {
        return "--listing-format needs pcboard or files.bbs";
    }
    return name + " needs a file name";
}

// An unknown option, or an abbreviation that fits more than one long option.
template <std::size_t N>
std::string unknown_option_words(int short_option, const std::string& word,
                                 const std::array<option, N>& long_options) {
    if (short_option != 0 && !word.starts_with("--")) {
        return std::string("unknown option -") + static_cast<char>(short_option);
    }
    const std::string name = word.substr(0, word.find('='));
    std::string fits;
    int count = 0;
    for (const option& known : long_options) {
        if (known.name != nullptr && name.size() > 2 &&
            std::string_view(known.name).starts_with(std::string_view(name).substr(2))) {
            fits += std::string(count++ == 0 ? "" : ", ") + "--" + known.name;
        }
    }
    if (count > 1) {
        return "ambiguous option " + name + " (" + fits + ")";
    }
    return "unknown option " + name;
}

std::optional<ListingFormat> listing_format(std::string_view text) {
    if (text == "pcboard") {
        return ListingFormat::PcboardDir;
    }
    if (text == "files.bbs") {
        return ListingFormat::FilesBbs;
    }
    return std::nullopt;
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

    // getopt_long wants a C argument vector with a program name; it permutes only the
    // pointers, never the strings.
    std::vector<std::string> words;
    words.reserve(arguments.size() + 1);
    words.emplace_back("velmor-area");
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    constexpr int kReport = 256;
    constexpr int kListing = 257;
    constexpr int kVersion = 258;
    constexpr int kListingFormat = 259;
    constexpr int kListingHeader = 260;
    constexpr int kReplaceTags = 261;
    static constexpr std::array<option, 11> kLongOptions{{
        {"jobs", required_argument, nullptr, 'j'},
        {"recursive", no_argument, nullptr, 'r'},
        {"dry-run", no_argument, nullptr, 'n'},
        {"report", required_argument, nullptr, kReport},
        {"listing", required_argument, nullptr, kListing},
        {"listing-format", required_argument, nullptr, kListingFormat},
        {"listing-header", no_argument, nullptr, kListingHeader},
        {"replace-tags", required_argument, nullptr, kReplaceTags},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    }};
    // A leading ':' has a missing value reported as ':', apart from an unknown option; the
    // messages are velmor-area's own.
    static constexpr char kShortOptions[] = ":j:rnh";

    bool listing_format_given = false;
    opterr = 0;
    optind = 0;  // glibc's full reset: a second parse in one process starts afresh
    for (;;) {
        const int found =
            getopt_long(argc, argv.data(), kShortOptions, kLongOptions.data(), nullptr);
        if (found == -1) {
            break;
        }
        // The word that held the option, for the messages (the vector is permuted by now).
        const std::string word = optind > 0 && optind <= argc ? argv[optind - 1] : "";
        switch (found) {
            case 'h':
                line.ask = AreaCommandLine::Ask::Help;
                return line;
            case kVersion:
                line.ask = AreaCommandLine::Ask::Version;
                return line;
            case 'r':
                options.recursive = true;
                break;
            case 'n':
                options.dry_run = true;
                break;
            case 'j': {
                const std::optional<unsigned> jobs = job_count(optarg);
                if (!jobs) {
                    return usage_error(missing_value_words('j', word));
                }
                options.jobs = *jobs;
                break;
            }
            case kReport:
            case kListing: {
                const bool report = found == kReport;
                if (*optarg == '\0') {
                    return usage_error(std::string(report ? "--report" : "--listing") +
                                       " needs a file name");
                }
                (report ? options.report : options.listing) = optarg;
                break;
            }
            case kListingFormat: {
                const std::optional<ListingFormat> format = listing_format(optarg);
                if (!format) {
                    return usage_error("--listing-format is pcboard or files.bbs, not '" +
                                       std::string(optarg) + "'");
                }
                options.listing_format = *format;
                listing_format_given = true;
                break;
            }
            case kListingHeader:
                options.listing_header = true;
                break;
            case kReplaceTags:
                if (*optarg == '\0') {
                    return usage_error("--replace-tags needs a file name");
                }
                options.replace_tags = optarg;
                break;
            case ':':
                return usage_error(missing_value_words(optopt, word));
            default:
                return usage_error(unknown_option_words(optopt, word, kLongOptions));
        }
    }
    for (int i = optind; i < argc; ++i) {
        options.folders.emplace_back(argv[static_cast<std::size_t>(i)]);
    }
    if (options.folders.empty()) {
        options.folders.emplace_back(".");
    }
    if (!options.listing && (listing_format_given || options.listing_header)) {
        return usage_error(
            std::string(options.listing_header ? "--listing-header" : "--listing-format") +
            " needs --listing");
    }
    if (options.listing_header && options.listing_format != ListingFormat::PcboardDir) {
        return usage_error("--listing-header is for the pcboard listing: FILES.BBS has no header");
    }
    return line;
}

std::string area_help_text() {
    return "Usage: velmor-area [OPTION]... [FOLDER | ARCHIVE]...\n"
           "       velmor-area --help | --version\n"
           "\n"
           "Prepares every ZIP archive of each FOLDER (the current folder when none is\n"
           "named), and each ARCHIVE named, as 'velmor NAME /NP' run in its folder would:\n"
           "the description with the tag lines of TAG.1, the comment of COMMENT.TXT and\n"
           "the files of INSERT.LST, from the same support files. Each archive is prepared\n"
           "in a working folder of its own inside its folder, several at once; an archive\n"
           "that already holds all of it is left as it is.\n"
           "\n"
           "  -j, --jobs N      prepare N archives at once (default: the processors)\n"
           "  -r, --recursive   the archives of the sub-folders too\n"
           "  -n, --dry-run     say what a real run would do to each archive, change\n"
           "                    nothing\n"
           "      --report FILE one JSON object per archive, a line each\n"
           "      --listing FILE  the board's file listing of the archives, in name order,\n"
           "                    code page 437, CR LF; with several folders or -r, FILE\n"
           "                    is a bare name and each folder gets its own\n"
           "      --listing-format pcboard | files.bbs\n"
           "                    PCBoard DIR columns (the default) or FILES.BBS\n"
           "      --listing-header  the PCBoard DIR listing opens with its column names\n"
           "      --replace-tags FILE  re-tag: a description that ends with the lines of\n"
           "                    FILE (the old TAG.1) has them taken out before the tag\n"
           "                    lines of TAG.1 go in; such an archive is not yet prepared\n"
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
    return "velmor-area " VELMOR_VERSION
           "\n"
           "Copyright (C) 2026 The Velmor developers\n"
           "License: MIT <https://opensource.org/licenses/MIT>\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace velmor
