// SPDX-License-Identifier: MIT
#include "tools/pkunzip/pkunzip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <optional>
#include <variant>
#include <vector>

#include "dos/dos_path.h"
#include "dos/member_choice.h"
#include "dos/printable.h"
#include "dos/read_only.h"
#include "posix/companion_reason.h"
#include "posix/posix_io.h"
#include "posix/temporary_files.h"
#include "tools/common/archive_path.h"
#include "tools/common/atomic_replacement.h"
#include "tools/common/command_line.h"
#include "tools/common/member_name.h"
#include "tools/common/tool_error.h"
#include "tools/common/zip_archive.h"
#include "tools/pkunzip/folder_index.h"
#include "tools/pkunzip/member_reader.h"
#include "tools/pkunzip/pkunzip_new_file.h"
#include "zip/archive_reader.h"
#include "zip/central_directory.h"
#include "zip/libzip_on_demand.h"
#include "zip/old_method_member.h"

namespace velmor {

namespace {

constexpr const char* kUsage =
    "Usage: pkunzip [-o] ZIPFILE [NAME...]\n"
    "Extracts the members whose names match NAME (* and ? as in DOS, without regard to case;\n"
    "no NAME: all of them) into the current folder, without their folder part. A NAME with\n"
    "no folder part and no wildcard is one member: the one at the root, else the one nearest it.\n"
    "  -o   replace files that exist (otherwise they are skipped)\n"
    "  -h   show this text\n"
    "Members with unsafe names (absolute, with .., a NUL byte) and symbolic links are refused;\n"
    "the CRC and size of every file are checked, and a file is only written when the disk keeps\n"
    "room to spare. A ZIPFILE without an extension gets .ZIP. An option is a word of its own:\n"
    "any other word, also one starting with -, is a name.\n"
    "Exit code: 0 done, 1 some member skipped, refused or not found, 2 the archive was not read.\n";

// What a member leaves free on the file system it goes to, beside its own blocks.
constexpr std::uint64_t kMargin = 4096;
// A member this large is measured against figures asked of the system just before it.
constexpr std::uint64_t kLargeMember = std::uint64_t{1} << 20;

// The space free on the file system of the current folder, asked of the system once and then
// counted down by the blocks of each file written, so that small members cost no system call of
// their own. Asked again before a large member and before a refusal: a refusal rests on what the
// system says, and a count that is too hopeful (another program filled the disk meanwhile) ends
// in a failed write, which leaves nothing behind.
class FreeSpace {
  public:
    // Why `size` more bytes do not fit, or nothing when they do.
    std::optional<std::string> no_room_for(std::uint64_t size) {
        if (!known_ || size >= kLargeMember || !fits(size)) {
            ask();
        }
        if (!known_ || fits(size)) {
            return std::nullopt;  // not known: the writing will tell
        }
        return std::to_string(size) + " bytes, more than the disk has free (" +
               std::to_string(free_) + " bytes, of which " + std::to_string(kMargin) +
               " stay free)";
    }

    // A file of `size` bytes was written.
    void used(std::uint64_t size) {
        const std::uint64_t blocks = blocks_for(size);
        free_ = free_ > blocks ? free_ - blocks : 0;
    }

  private:
    void ask() {
        struct statvfs fs {};
        known_ = statvfs(".", &fs) == 0;
        if (known_) {
            free_ = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
            block_ = fs.f_frsize > 0 ? fs.f_frsize : 1;
        }
    }
    // What `size` bytes take on the disk, in whole blocks.
    std::uint64_t blocks_for(std::uint64_t size) const {
        return size / block_ * block_ + (size % block_ != 0 ? block_ : 0);
    }
    bool fits(std::uint64_t size) const {
        return size <= free_ && blocks_for(size) <= free_ && free_ - blocks_for(size) >= kMargin;
    }

    bool known_ = false;
    std::uint64_t free_ = 0;
    std::uint64_t block_ = 1;
};

class Pkunzip {
  public:
    Pkunzip(const CommandLine& line, PkunzipReading reading, std::string_view archive_entry)
        : line_(line), reading_(reading), archive_entry_(archive_entry) {}

    int run() {
        if (line_.names.empty()) {
            throw ToolError("no archive named (-h shows the usage)");
        }
        const ArchivePath archive = resolve_archive_name(line_.names.front(), archive_entry_);
        patterns_.assign(line_.names.begin() + 1, line_.names.end());
        matched_.assign(patterns_.size(), false);
        const UniqueFd fd = open_file(archive);
        open_reader(fd.get(), archive.display);
        std::printf("Searching: %s\n", archive.display.c_str());
        remove_abandoned_among_kept("", TemporaryKind{"pkunzip"});
        FolderIndex folder("");
        for (zip_int64_t i = 0; i < count_; ++i) {
            consider(folder, static_cast<zip_uint64_t>(i));
        }
        bool any_match = false;
        for (std::size_t i = 0; i < patterns_.size(); ++i) {
            any_match = any_match || matched_[i];
            // A name that matches nothing is the answer to a question (velmor asks for a
            // description the archive may not have), not a failure: said with the search, on
            // standard output; the exit code still tells it.
            if (!matched_[i]) {
                std::printf("pkunzip: no member of %s matches %s\n", archive.display.c_str(),
                            printable_name(patterns_[i]).c_str());
            }
        }
        if (!patterns_.empty() && !any_match) {
            return kPkunzipWarnings;
        }
        return problems_ ? kPkunzipWarnings : kPkunzipDone;
    }

  private:
    static UniqueFd open_file(const ArchivePath& archive) {
        if (!archive.exists) {
            throw ToolError(archive.display + ": no such archive");
        }
        // Not blocked by a FIFO of the name, which is then refused as no file.
        UniqueFd fd(open(archive.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};
        if (!fd || fstat(fd.get(), &info) != 0) {
            throw system_error(archive.display, errno);
        }
        if (!S_ISREG(info.st_mode)) {
            throw ToolError(archive.display + ": not a file");
        }
        if (info.st_size == 0) {
            throw ToolError(archive.display + ": not a ZIP archive (an empty file)");
        }
        return fd;
    }

    // Opening a large archive with libzip costs more than the rest of taking one member of it:
    // the reader takes a plain one without it, unless a member to take needs libzip.
    void open_reader(int fd, const std::string& display) {
        reader_.emplace(fd, display,
                        reading_ == PkunzipReading::LibzipOnly
                            ? ArchiveReader::Reading::LibzipOnly
                            : ArchiveReader::Reading::PlainFirst);
        reader_->keep_to_exit();
        count_ = reader_->count();
        if (reader_->plain()) {
            choose_nearest();
        }
        if (!reader_->settle([this](std::size_t index, std::string_view name) {
                return !is_folder_member(name) && matches(index, name, false);
            })) {
            throw ToolError(reader_->open_failure());
        }
        if (!reader_->plain()) {
            count_ = reader_->count();
            if (count_ <= 0) {
                throw ToolError(display + ": the archive holds no files");
            }
            choose_nearest();
        }
    }

    // The member's name as other readers take it.
    std::string name_of(zip_uint64_t index) const { return reader_->name(index); }

    std::optional<std::string> refusal_of(zip_uint64_t index) const {
        const auto [system, attributes] = reader_->origin(index);
        return member_refusal(reader_->holds_nul(index), reader_->raw_name(index), system,
                              attributes);
    }

    // A bare name stands for one member: the one of that name nearest the archive's root.
    void choose_nearest() {
        nearest_.clear();
        if (std::none_of(patterns_.begin(), patterns_.end(), is_bare_member_name)) {
            nearest_.resize(patterns_.size());
            return;  // not a list of every name for nothing
        }
        // A name that holds a NUL is not the member a bare name asks for (FILE_ID.DIZ\0x is not
        // FILE_ID.DIZ as stored): only a wildcard picks it, to refuse it.
        const auto name_at = [this](std::size_t index) {
            return reader_->holds_nul(index) ? std::string() : name_of(index);
        };
        for (const std::string& pattern : patterns_) {
            nearest_.push_back(
                is_bare_member_name(pattern)
                    ? nearest_member_named(static_cast<std::size_t>(count_), name_at, pattern)
                    : std::nullopt);
        }
    }

    // Whether a pattern picks the member; `mark` notes the patterns that do.
    bool matches(zip_uint64_t index, std::string_view name, bool mark) {
        if (patterns_.empty()) {
            return true;
        }
        bool any = false;
        for (std::size_t i = 0; i < patterns_.size(); ++i) {
            const bool match = is_bare_member_name(patterns_[i])
                                   ? nearest_[i] == static_cast<std::size_t>(index)
                                   : member_matches(patterns_[i], name);
            if (match) {
                matched_[i] = matched_[i] || mark;
                any = true;
            }
        }
        return any;
    }

    void problem(const std::string& line) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", line.c_str());
        problems_ = true;
    }

    void member_line(const char* what, std::string_view name, const std::string& why = "") {
        if (why.empty()) {
            std::printf("  %s: %s\n", what, printable_name(name).c_str());
        } else {
            problem(std::string("  ") + what + ": " + printable_name(name) + " (" + why + ")");
            // The run that asked for the member says why it did not come out in these words.
            leave_companion_reason(why);
        }
    }

    void consider(FolderIndex& folder, zip_uint64_t index) {
        // Picked by the name as other programs read it: FILE_ID.DIZ\0x is refused as FILE_ID.DIZ.
        const std::string name = name_of(index);
        if (is_folder_member(name) || !matches(index, name, true)) {
            return;
        }
        if (const std::optional<std::string> refusal = refusal_of(index)) {
            member_line("Refused", name, *refusal);
            return;
        }
        const std::string leaf(member_leaf(name));
        // The file it goes to, found as DOS would: FILE_ID.DIZ is file_id.diz if that exists.
        const FolderIndex::Entry target = folder.find(leaf);
        const bool exists = target.exists;
        const struct stat& existing = target.info;
        if (exists && S_ISDIR(existing.st_mode)) {
            member_line("Skipped", leaf, "a folder of that name exists");
            return;
        }
        if (exists && !line_.has('o')) {
            member_line("Skipped", leaf, "a file of that name exists; -o replaces it");
            return;
        }
        if (exists && is_dos_read_only(existing)) {
            member_line("Skipped", leaf, "the file of that name is read-only");
            return;
        }
        if (exists && S_ISREG(existing.st_mode) && access(target.path.c_str(), W_OK) != 0) {
            member_line("Skipped", leaf, "you may not write the file of that name");
            return;
        }
        if (extract(index, leaf, target)) {
            folder.add(target.path.filename().string());
        }
    }

    // The file a member goes to: a new one unnamed where the folder allows it, an old one
    // replaced through a named temporary file.
    struct Output {
        std::optional<UnnamedFiles::File> unnamed;
        std::optional<AtomicReplacement> named;
        std::uint64_t done = 0;

        void write(const char* data, std::size_t size) {
            if (unnamed) {
                unnamed->write_at(done, data, size);
            } else {
                named->write_at(done, data, size);
            }
            done += size;
        }
        int fd() const { return unnamed ? unnamed->fd() : named->fd(); }
    };

    void create(Output& out, const std::string& leaf, const FolderIndex::Entry& target) {
        out.named.reset();
        out.unnamed.reset();
        out.done = 0;
        if (!target.exists && target.error == 0) {
            out.unnamed = unnamed_files_.create(target.path, leaf);
        }
        if (!out.unnamed && target.error != 0) {
            out.named.emplace(target.path, leaf, "pkunzip");  // looks again, and says why not
        } else if (!out.unnamed) {
            out.named.emplace(
                target.path, leaf, "pkunzip",
                target.exists ? std::optional<struct stat>(target.info) : std::nullopt);
        }
    }

    // The file written whole: its date set, and in place.
    static void commit(Output& out, const FolderIndex::Entry& target,
                       const std::optional<std::time_t>& mtime) {
        if (mtime) {
            const struct timespec times[2] = {{0, UTIME_NOW}, {*mtime, 0}};
            futimens(out.fd(), times);
        }
        if (out.unnamed) {
            out.unnamed->commit();
            return;
        }
        AtomicReplacement::Finish finish;
        // An old file is only given up once the new one is safe.
        finish.durable = target.exists;
        finish.replace = target.exists;
        out.named->commit(finish);
    }

    bool extract(zip_uint64_t index, const std::string& leaf, const FolderIndex::Entry& target) {
        const std::variant<MemberStat, std::string> found = reader_->stat(index);
        if (const auto* failure = std::get_if<std::string>(&found)) {
            member_line("Failed", leaf, *failure);
            return false;
        }
        const auto& st = std::get<MemberStat>(found);
        if (const std::optional<std::string> no_room = free_space_.no_room_for(st.size)) {
            member_line("Skipped", leaf, *no_room);
            return false;
        }
        std::string failure;
        try {
            Output out;
            create(out, leaf, target);
            // What a plain reading wrote is gone with its file when libzip reads it again.
            failure = reader_->read(
                index, [&out](const char* data, std::size_t size) { out.write(data, size); },
                [&] { create(out, leaf, target); });
            if (failure.empty()) {
                commit(out, target, reader_->mtime(index));
                free_space_.used(st.size);
            }
        } catch (const ToolError& e) {
            failure = e.what();
        } catch (const LibzipUnavailable& e) {
            failure = e.what();  // the other members are not its
        }
        if (!failure.empty()) {
            member_line("Failed", leaf, failure);
            return false;
        }
        member_line(taking_out_word(st.method), leaf);
        return true;
    }

    const CommandLine& line_;
    PkunzipReading reading_;
    std::string_view archive_entry_;
    std::int64_t count_ = 0;
    std::optional<ArchiveReader> reader_;
    std::vector<std::string> patterns_;
    std::vector<bool> matched_;
    std::vector<std::optional<std::size_t>> nearest_;  // for each pattern that is a bare name
    bool problems_ = false;
    FreeSpace free_space_;
    UnnamedFiles unnamed_files_{""};
};

}  // namespace

int run_pkunzip(const std::vector<std::string>& args, PkunzipReading reading,
                const RunHints& hints) {
    return run_tool("pkunzip", args, "o", kUsage, kPkunzipFailed,
                    [reading, &hints](const CommandLine& line) {
                        try {
                            return Pkunzip(line, reading, hints.archive_entry).run();
                        } catch (const LibzipUnavailable& e) {
                            // Only an archive that needs libzip gets here: a plain one is read
                            // without it.
                            throw ToolError(e.what());
                        }
                    });
}

}  // namespace velmor
