#include "finish/archive_update.h"

#include <optional>
#include <string>
#include <string_view>

#include "common/command_word.h"
#include "common/description_size.h"
#include "common/host.h"
#include "common/run_files.h"
#include "common/status_line.h"
#include "dos/dos_text.h"
#include "dos/file_failure.h"
#include "platform/archive_check.h"
#include "platform/command_runner.h"
#include "platform/console.h"
#include "textfile/delete_file.h"
#include "textfile/file_bytes.h"

namespace velmor {
namespace {

void progress_line(Console& console, const std::string& message) {
    console.set_color(Colour::LightGrey);
    console.print_line("");
    print_bullet_line(console, message);
}

// The comment as the archiver stores it: the file up to its first Ctrl-Z. One byte over the
// most a comment can hold is read, enough for a comment that cannot be stored never to match.
std::string comment_as_stored(Host& host, const RunState& state) {
    const std::string text =
        read_file_bytes(host.files, support_file(state, kCommentFile), kMaxArchiveComment + 1).head;
    return std::string(text_before_ctrl_z(text));
}

// Words, then the file they are about. Out of line, so that each text stays whole in the binary:
// joined inline, it is built from overlapping pieces, whose seams lintian reads as misspellings.
[[gnu::noinline]] std::string words_about(std::string_view words, std::string_view file) {
    std::string text(words);
    text += file;
    return text;
}

// What an archive short of what it should hold is short of, in words after its name.
std::string shortfall_words(const ArchiveShortfall& shortfall) {
    using Kind = ArchiveShortfall::Kind;
    switch (shortfall.kind) {
        case Kind::Gone:
            return "is gone";
        case Kind::Unreadable:
            return "is no ZIP archive that can be read (" + shortfall.detail + ")";
        case Kind::MemberMissing:
            return words_about("lacks the new ", kDescription);
        case Kind::MemberRepeated:
            return std::string("holds ") + kDescription + " " + shortfall.detail + " times";
        case Kind::CommentMissing:
            return words_about("lacks the comment of ", kCommentFile);
        case Kind::ListUnreadable:
            return std::string("lacks the files of ") + kInsertList + " (" + shortfall.detail + ")";
        case Kind::ListedMissing:
            return "lacks " + shortfall.detail + " of " + kInsertList;
    }
    return "is not as it should be";
}

Outcome description_kept(const Host& host, const RunState& state,
                         const ArchiveShortfall& shortfall) {
    progress_line(host.console, " " + host.screen_name(state.archive_name) + " " +
                                    shortfall_words(shortfall) + "; the description was kept in " +
                                    kDescription);
    return Outcome::end(RunEnd::Failed);
}

}  // namespace

std::vector<std::string> archiver_command_lines(const RunState& state) {
    const std::string archive = command_word(state.archive_name);
    std::vector<std::string> lines;
    if (!state.no_comment) {
        lines.push_back("PKZIP -k " + archive + " " + kDescription + " -z<" +
                        command_word(support_file(state, kCommentFile)));
    }
    if (state.no_comment) {
        lines.push_back("PKZIP -k " + archive + " " + kDescription);
    }
    if (!state.no_insert) {
        lines.push_back("PKZIP " + archive + " @" + command_word(support_file(state, kInsertList)));
    }
    return lines;
}

Outcome update_archive(RunState& state, Host& host) {
    Console& console = host.console;
    const std::string& name = state.archive_name;
    // What the archiver is to put in, read before it runs. These files were all there; one gone
    // since is no matter for the routing: the run ends here and says so.
    ArchiveExpectation expected{kDescription, "", std::nullopt, std::nullopt};
    try {
        const FileBytes description =
            read_file_bytes(host.files, kDescription, kMaxDescriptionBytes);
        if (description.size > kMaxDescriptionBytes) {
            print_description_too_large(host, state, description.size);
            return Outcome::end(RunEnd::Failed);
        }
        expected.member_bytes = description.head;
        if (!state.no_comment) {
            expected.comment = comment_as_stored(host, state);
        }
    } catch (const FileFailure& failure) {
        print_failure_line(host, failure);
        return Outcome::end(RunEnd::Failed);
    }

    // The update, then (when INSERT.LST was found) the addition of the listed files, which must
    // leave the description as the update put it in.
    const std::vector<std::string> lines = archiver_command_lines(state);
    std::string progress =
        " Re-Zipping " + host.screen_name(name) + " and updating " + kDescription;
    progress += state.no_comment ? "..." : " and adding comment...";
    for (std::size_t run = 0; run < lines.size(); ++run) {
        // A missing archive would be created anew, holding nothing but what this run puts in.
        if (!host.archives.archive_exists(name)) {
            return description_kept(host, state, {ArchiveShortfall::Kind::Gone, ""});
        }
        if (run == 1) {
            progress = std::string(" Adding files from ") + kInsertList + "...";
            expected.list = support_file(state, kInsertList);
        }
        progress_line(console, progress);
        host.commands.run_command(lines[run]);
        if (const auto shortfall = host.archives.shortfall(name, expected)) {
            return description_kept(host, state, *shortfall);
        }
    }

    try {
        delete_file(host.files, kDescription);
    } catch (const FileFailure& failure) {
        // Already gone (something else removed it after the archiver ran): the working copy
        // is not there, which is all this step is for.
        if (failure.kind() != FileError::FileNotFound) {
            // The archive is updated all the same; only the working copy stays.
            print_failure_line(host, failure);
            return Outcome::end(RunEnd::Updated);
        }
    }
    return Outcome::next();
}

}  // namespace velmor
