#include "tools/pkunzip.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "dos/dos_path.h"
#include "dos/read_only.h"
#include "tools/archive_path.h"
#include "tools/atomic_replacement.h"
#include "tools/command_line.h"
#include "tools/member_name.h"
#include "tools/tool_error.h"
#include "tools/zip_archive.h"

namespace velmor {

namespace {

constexpr const char* kUsage =
    "Usage: pkunzip [-o] ZIPFILE [NAME...]\n"
    "Extracts the members whose names match NAME (* and ? as in DOS, without regard to case;\n"
    "no NAME: all of them) into the current folder, without their folder part.\n"
    "  -o   replace files that exist (otherwise they are skipped)\n"
    "  -h   show this text\n"
    "Members with unsafe names (absolute, with ..) and symbolic links are refused; the CRC of\n"
    "every file is checked. A ZIPFILE without an extension gets .ZIP.\n"
    "Exit code: 0 done, 1 some member skipped, refused or not found, 2 the archive was not read.\n";

constexpr std::size_t kReadBlock = std::size_t{64} * 1024;

bool is_symbolic_link(zip_t* zip, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) < 0) {
        return false;
    }
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

class Pkunzip {
  public:
    explicit Pkunzip(const CommandLine& line) : line_(line) {}

    int run() {
        if (line_.names.empty()) {
            throw ToolError("no archive named (-h shows the usage)");
        }
        const ArchivePath archive = resolve_archive_name(line_.names.front());
        patterns_.assign(line_.names.begin() + 1, line_.names.end());
        matched_.assign(patterns_.size(), false);
        const ZipHandle zip = open_archive(archive);
        const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
        if (count <= 0) {
            throw ToolError(archive.display + ": the archive holds no files");
        }
        std::printf("Searching: %s\n", archive.display.c_str());
        for (zip_int64_t i = 0; i < count; ++i) {
            consider(zip.get(), static_cast<zip_uint64_t>(i));
        }
        bool any_match = false;
        for (std::size_t i = 0; i < patterns_.size(); ++i) {
            any_match = any_match || matched_[i];
            if (!matched_[i]) {
                problem("pkunzip: no member of " + archive.display + " matches " +
                        printable_name(patterns_[i]));
            }
        }
        if (!patterns_.empty() && !any_match) {
            return kPkunzipWarnings;
        }
        return problems_ ? kPkunzipWarnings : kPkunzipDone;
    }

  private:
    static ZipHandle open_archive(const ArchivePath& archive) {
        if (!archive.exists) {
            throw ToolError(archive.display + ": no such archive");
        }
        int code = 0;
        zip_t* zip = zip_open(archive.path.c_str(), ZIP_RDONLY, &code);
        if (zip == nullptr) {
            zip_error_t error;
            zip_error_init_with_code(&error, code);
            std::string words = open_failure_words(archive.display, &error);
            zip_error_fini(&error);
            throw ToolError(words);
        }
        return ZipHandle(zip);
    }

    bool picked(std::string_view name) {
        if (patterns_.empty()) {
            return true;
        }
        bool any = false;
        for (std::size_t i = 0; i < patterns_.size(); ++i) {
            if (member_matches(patterns_[i], name)) {
                matched_[i] = true;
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
        }
    }

    void consider(zip_t* zip, zip_uint64_t index) {
        const std::string name = raw_member_name(zip, index);
        if (is_folder_member(name) || !picked(name)) {
            return;
        }
        if (const std::optional<std::string> refusal = member_name_refusal(name)) {
            member_line("Refused", name, *refusal);
            return;
        }
        if (is_symbolic_link(zip, index)) {
            member_line("Refused", name, "a symbolic link, which is never made");
            return;
        }
        const std::string leaf(member_leaf(name));
        // The file it goes to, found as DOS would: FILE_ID.DIZ is file_id.diz if that exists.
        const std::filesystem::path target = find_dos_entry("", leaf);
        struct stat existing {};
        const bool exists = lstat(target.c_str(), &existing) == 0;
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
        extract(zip, index, leaf, target, exists);
    }

    void extract(zip_t* zip, zip_uint64_t index, const std::string& leaf,
                 const std::filesystem::path& target, bool replace) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip, index, 0, &st) < 0) {
            member_line("Failed", leaf, zip_strerror(zip));
            return;
        }
        zip_file_t* file = zip_fopen_index(zip, index, 0);
        if (file == nullptr) {
            member_line("Failed", leaf, zip_strerror(zip));
            return;
        }
        std::string failure;
        try {
            AtomicReplacement out(target, leaf, "pkunzip");
            std::vector<char> block(kReadBlock);
            std::uint64_t done = 0;
            for (;;) {
                const zip_int64_t n = zip_fread(file, block.data(), block.size());
                if (n < 0) {
                    // A wrong CRC shows here, once all the data has been read.
                    failure = zip_file_strerror(file);
                    break;
                }
                if (n == 0) {
                    break;
                }
                out.write_at(done, block.data(), static_cast<std::size_t>(n));
                done += static_cast<std::uint64_t>(n);
            }
            if (failure.empty() && (st.valid & ZIP_STAT_SIZE) != 0 && done != st.size) {
                failure = "the data is shorter than the archive says";
            }
            if (failure.empty()) {
                if ((st.valid & ZIP_STAT_MTIME) != 0) {
                    const struct timespec times[2] = {{0, UTIME_NOW}, {st.mtime, 0}};
                    futimens(out.fd(), times);
                }
                AtomicReplacement::Finish finish;
                finish.durable = replace;  // an old file is only given up once the new one is safe
                finish.replace = replace;
                out.commit(finish);
            }
        } catch (const ToolError& e) {
            failure = e.what();
        }
        zip_fclose(file);
        if (!failure.empty()) {
            member_line("Failed", leaf, failure);
            return;
        }
        member_line(st.comp_method == ZIP_CM_STORE ? "Extracting" : "Inflating", leaf);
    }

    const CommandLine& line_;
    std::vector<std::string> patterns_;
    std::vector<bool> matched_;
    bool problems_ = false;
};

}  // namespace

int run_pkunzip(const std::vector<std::string>& args) {
    return run_tool("pkunzip", args, "o", kUsage, kPkunzipFailed,
                    [](const CommandLine& line) { return Pkunzip(line).run(); });
}

}  // namespace velmor
