// SPDX-License-Identifier: MIT
#include "tools/pkzip/pkzip.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <system_error>
#include <utility>

#include "dos/printable.h"
#include "posix/temporary_files.h"
#include "tools/common/archive_path.h"
#include "tools/common/atomic_replacement.h"
#include "tools/common/command_line.h"
#include "tools/common/tool_error.h"
#include "tools/common/zip_archive.h"
#include "tools/pkzip/archive_source.h"
#include "tools/pkzip/archive_writer.h"
#include "tools/pkzip/comment_input.h"
#include "tools/pkzip/local_extra_fields.h"
#include "tools/pkzip/member_source.h"
#include "tools/pkzip/member_update.h"
#include "tools/pkzip/name_list.h"
#include "tools/pkzip/progress_bar.h"
#include "zip/libzip_on_demand.h"

namespace velmor {

namespace {

constexpr const char* kUsage =
    "Usage: pkzip [-k] [-z] ZIPFILE [NAME...] [@LIST...]\n"
    "Adds files to a ZIP archive, or replaces the members of the same name (in any case).\n"
    "  NAME   a file, its member name being the file's name in upper case; * and ? as in\n"
    "         DOS; \\ or / between folders; names are matched without regard to case\n"
    "  @LIST  a text file of names, one a line\n"
    "  -k     keep the archive's date\n"
    "  -z     read the archive comment from standard input (up to a Ctrl-Z)\n"
    "  -h     show this text\n"
    "Options may stand anywhere, each a word of its own: any other word, also one starting\n"
    "with -, is a name. A missing archive is created; a file that is no ZIP archive is refused.\n"
    "A ZIPFILE without an extension gets .ZIP. The archive is replaced as a whole only once the\n"
    "new one is safely on disk. Exit code: 0 done, 1 done but some name gave no file, 2 nothing\n"
    "changed.\n";

void warn(const std::string& text) {
    std::fprintf(stderr, "pkzip: warning: %s\n", printable_name(text).c_str());
}

// The placeholder libzip writes where the comment goes: of the same length, ASCII, and not the
// old comment, so that libzip sees a change.
std::string placeholder_for(const std::string& comment, const std::string& old_comment) {
    std::string placeholder(comment.size(), 'x');
    if (placeholder == old_comment) {
        placeholder.assign(comment.size(), 'y');
    }
    return placeholder;
}

bool is_readable(const InputFile& file) {
    const int fd = open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

class Pkzip {
  public:
    Pkzip(const CommandLine& line, const RunHints& hints, PkzipWriting writing)
        : line_(line), hints_(hints), writing_(writing) {}

    int run() {
        if (line_.names.empty()) {
            throw ToolError("no archive named (-h shows the usage)");
        }
        const std::vector<std::string> names(line_.names.begin() + 1, line_.names.end());
        const bool set_comment = line_.has('z');
        if (names.empty() && !set_comment) {
            throw ToolError("no files named, nothing to do (-h shows the usage)");
        }
        // The comment first: a comment that cannot be stored changes nothing.
        std::optional<std::string> comment;
        if (set_comment) {
            comment = read_comment(STDIN_FILENO);
        }
        const ArchivePath archive = resolve_archive_name(line_.names.front(), hints_.archive_entry);
        display_ = archive.display;
        std::filesystem::path path = archive.path;
        if (archive.exists) {
            // A link to the archive stays a link: the file it points to is replaced.
            std::error_code ignored;
            const std::filesystem::path real = std::filesystem::canonical(path, ignored);
            if (!real.empty()) {
                path = real;
            }
        }

        // Under velmor-area the run's folder is a working folder of its own: the names of a list
        // are found from the archive's folder, which the run names.
        InputListing inputs = list_input_files(names, hints_.list_folder);
        for (const std::string& warning : inputs.warnings) {
            warn(warning);
        }
        warnings_ = !inputs.warnings.empty();
        if (inputs.files.empty() && !comment) {
            std::fprintf(stderr, "pkzip: nothing to add, %s %s\n", display_.c_str(),
                         archive.exists ? "not changed" : "not created");
            return kPkzipWarnings;
        }

        ArchiveSource source(path, display_);
        if (source.exists() && !swept_already(path.parent_path(), hints_.swept_folder)) {
            // With the archive locked, what an update of it killed before left behind goes.
            remove_abandoned_among_kept(path.parent_path(), TemporaryKind{"pkzip"},
                                        path.filename().string());
        }
        source.set_keep_times(line_.has('k'));
        if (const std::optional<int> done = update_directly(source, inputs, comment)) {
            return *done;
        }
        ZipHandle zip = open_archive(source);
        // The stored names are held once, by the member names: an archive of 100,000 members
        // makes them megabytes.
        const MemberNames members(zip.get(),
                                  source.stored_names(zip_get_num_entries(zip.get(), 0)));

        std::printf("%s: %s\n", source.exists() ? "Updating" : "Creating", display_.c_str());
        for (const InputFile& file : inputs.files) {
            if (source.exists() && file.info.st_dev == source.info().st_dev &&
                file.info.st_ino == source.info().st_ino) {
                warn(file.given + ": the archive itself, not added");
                warnings_ = true;
                continue;
            }
            put_file(zip.get(), members, file);
        }
        if (comment) {
            put_comment(zip.get(), source, *comment);
        }
        try {
            keep_local_extra_field_order(zip.get(), source.old_bytes(), members.stored(), changed_);
        } catch (const ToolError& e) {
            throw ToolError(std::string(e.what()) + ", " + display_ + " not changed");
        }
        if (zip_get_num_entries(zip.get(), 0) == 0) {
            throw ToolError("nothing to put into " + display_ + ", " +
                            (source.exists() ? "not changed" : "not created"));
        }
        close_archive(zip, source);
        return warnings_ ? kPkzipWarnings : kPkzipDone;
    }

  private:
    // The update written by pkzip itself, for an archive it writes as libzip would: nothing when
    // the archive is libzip's to update, and then nothing was said or done.
    std::optional<int> update_directly(ArchiveSource& source, const InputListing& inputs,
                                       const std::optional<std::string>& comment) {
        if (writing_ == PkzipWriting::LibzipOnly ||
            !std::all_of(inputs.files.begin(), inputs.files.end(), [](const InputFile& file) {
                return ArchiveWriter::takes_name(file.member);
            })) {
            return std::nullopt;
        }
        std::optional<ArchiveWriter> writer = ArchiveWriter::open(source);
        if (!writer) {
            return std::nullopt;
        }
        // Said once it is known that this writer does the update.
        std::vector<std::pair<bool, std::string>> lines;  // a warning, its words
        for (const InputFile& file : inputs.files) {
            if (source.exists() && file.info.st_dev == source.info().st_dev &&
                file.info.st_ino == source.info().st_ino) {
                lines.emplace_back(true, file.given + ": the archive itself, not added");
                continue;
            }
            if (!is_readable(file)) {
                lines.emplace_back(true, file.given + ": cannot be read, not added");
                continue;
            }
            const MemberPut put = writer->put(file.member, file.path, file.info);
            lines.emplace_back(false, std::string("  ") +
                                          (put == MemberPut::Added ? "Adding" : "Updating") + ": " +
                                          printable_name(file.member));
        }
        if (comment && *comment != writer->comment()) {
            lines.emplace_back(false,
                               comment->empty()
                                   ? std::string("  Comment: removed")
                                   : "  Comment: " + std::to_string(comment->size()) + " bytes");
            writer->set_comment(*comment);
        }
        if (!writer->copies_plainly()) {
            return std::nullopt;
        }
        std::printf("%s: %s\n", source.exists() ? "Updating" : "Creating", display_.c_str());
        for (const auto& [warning, words] : lines) {
            if (warning) {
                warn(words);
                warnings_ = true;
            } else {
                std::printf("%s\n", words.c_str());
            }
        }
        if (writer->members() == 0) {
            throw ToolError("nothing to put into " + display_ + ", " +
                            (source.exists() ? "not changed" : "not created"));
        }
        if (writer->changed()) {
            ProgressBar bar(STDERR_FILENO, display_);
            std::fflush(stdout);
            try {
                writer->write(bar);
            } catch (const ToolError& e) {
                bar.finish();
                throw ToolError(display_ +
                                (source.committed() ? " was replaced, but " : " not changed: ") +
                                e.what());
            }
            bar.finish();
        }
        return warnings_ ? kPkzipWarnings : kPkzipDone;
    }

    ZipHandle open_archive(ArchiveSource& source) {
        zip_error_t error;
        zip_error_init(&error);
        // Only a missing archive is created: an existing file is a ZIP archive or refused.
        ZipHandle zip =
            open_zip(source.make_source(&error), source.exists() ? 0 : ZIP_CREATE, &error);
        if (!zip) {
            std::string words = open_failure_words(display_, &error);
            zip_error_fini(&error);
            throw ToolError(words + ", not changed");
        }
        zip_error_fini(&error);
        return zip;
    }

    void put_file(zip_t* zip, const MemberNames& names, const InputFile& file) {
        if (!is_readable(file)) {
            warn(file.given + ": cannot be read, not added");
            warnings_ = true;
            return;
        }
        ZipSourceHandle data = member_source(file.path, nullptr);
        if (!data) {
            throw ToolError(file.given + ": " + zip_error_words(ZIP_ER_MEMORY));
        }
        MemberPut put = MemberPut::Added;
        try {
            put = put_member(zip, names, file.member, std::move(data), file.info, changed_);
        } catch (const ToolError& e) {
            throw ToolError(std::string(e.what()) + ", " + display_ + " not changed");
        }
        std::printf("  %s: %s\n", put == MemberPut::Added ? "Adding" : "Updating",
                    printable_name(file.member).c_str());
    }

    void put_comment(zip_t* zip, ArchiveSource& source, const std::string& comment) {
        const std::string old = raw_archive_comment(zip);
        if (comment == old) {
            return;
        }
        if (comment.empty()) {
            if (zip_set_archive_comment(zip, nullptr, 0) < 0) {
                fail(zip, "removing the comment");
            }
            std::printf("  Comment: removed\n");
            return;
        }
        // libzip 1.7.3 takes only ASCII or UTF-8 comments: it gets a placeholder of the same
        // length, and the source writes the real bytes over it.
        const std::string placeholder = placeholder_for(comment, old);
        if (zip_set_archive_comment(zip, placeholder.data(),
                                    static_cast<zip_uint16_t>(placeholder.size())) < 0) {
            fail(zip, "setting the comment");
        }
        source.set_comment_bytes(comment);
        std::printf("  Comment: %zu bytes\n", comment.size());
    }

    void close_archive(ZipHandle& zip, ArchiveSource& source) {
        source.set_members(live_members(zip.get()));
        ProgressBar bar(STDERR_FILENO, display_);
        zip_register_progress_callback_with_state(
            zip.get(), 0.001,
            [](zip_t*, double fraction, void* state) {
                static_cast<ProgressBar*>(state)->update(fraction);
            },
            nullptr, &bar);
        std::fflush(stdout);
        if (!close_zip(zip)) {
            bar.finish();
            const std::string words =
                source.failure().empty() ? zip_strerror(zip.get()) : source.failure();
            throw ToolError(
                display_ + (source.committed() ? " was replaced, but " : " not changed: ") + words);
        }
        bar.finish();
    }

    [[noreturn]] void fail(zip_t* zip, const std::string& what) {
        throw ToolError(what + ": " + zip_strerror(zip) + ", " + display_ + " not changed");
    }

    const CommandLine& line_;
    const RunHints& hints_;
    PkzipWriting writing_;
    std::string display_;
    bool warnings_ = false;
    std::vector<zip_uint64_t> changed_;  // the archive's own members deleted or replaced
};

}  // namespace

int run_pkzip(const std::vector<std::string>& args, const RunHints& hints, PkzipWriting writing) {
    return run_tool("pkzip", args, "kz", kUsage, kPkzipFailed, [&](const CommandLine& line) {
        try {
            return Pkzip(line, hints, writing).run();
        } catch (const LibzipUnavailable& e) {
            // Only an archive pkzip does not write itself gets here, before anything is written.
            throw ToolError(e.what());
        }
    });
}

}  // namespace velmor
