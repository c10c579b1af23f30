#include "tools/name_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "dos/dos_name_case.h"
#include "dos/dos_path.h"
#include "dos/dos_wildcard.h"
#include "dos/file_failure.h"
#include "posix/posix_io.h"

namespace velmor {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Reads a whole (small) file. Returns false with errno set when it cannot.
bool read_whole_file(const std::filesystem::path& path, std::string& text) {
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return fd && read_to_end(fd.get(), text);
}

std::string failure_words(const FileFailure& failure) {
    return failure.name() + ": " + file_error_words(failure.kind());
}

class Lister {
  public:
    void add_name(const std::string& name) {
        if (!name.empty() && name.front() == '@') {
            add_list(name.substr(1));
        } else {
            add_pattern(name);
        }
    }

    InputListing take() { return std::move(listing_); }

  private:
    void add_list(const std::string& list_name) {
        std::filesystem::path path;
        try {
            path = resolve_dos_path(list_name, NameUse::Open);
        } catch (const FileFailure& failure) {
            warn("list " + failure_words(failure));
            return;
        }
        std::string text;
        if (!read_whole_file(path, text)) {
            warn("list " + list_name + ": " + file_error_words(file_error_from_errno(errno)));
            return;
        }
        for (const std::string& name : parse_name_list(text)) {
            add_pattern(name);
        }
    }

    void add_pattern(const std::string& name) {
        DosLocation location;
        try {
            location = resolve_dos_folder(name, NameUse::Pattern);
        } catch (const FileFailure& failure) {
            warn(failure_words(failure));
            return;
        }
        if (!has_dos_wildcard(location.leaf)) {
            add_file(name, find_dos_entry(location.folder, location.leaf), true);
            return;
        }
        std::size_t added = 0;
        for (const std::string& match : match_dos_folder(location.folder, location.leaf)) {
            added += add_file(name, location.folder / match, false) ? 1 : 0;
        }
        if (added == 0) {
            warn(name + ": no file matches");
        }
    }

    // Adds one file; `named` says it was named alone (not found by a wildcard), so that what
    // keeps it out is worth a warning.
    bool add_file(const std::string& given, const std::filesystem::path& path, bool named) {
        struct stat info {};
        if (stat(path.c_str(), &info) != 0) {
            if (named) {
                warn(given + ": " + file_error_words(file_error_from_errno(errno)));
            }
            return false;
        }
        if (!S_ISREG(info.st_mode)) {
            if (named) {
                warn(given + ": not a file");
            }
            return false;
        }
        const bool seen =
            std::any_of(listing_.files.begin(), listing_.files.end(), [&](const InputFile& file) {
                return file.info.st_dev == info.st_dev && file.info.st_ino == info.st_ino;
            });
        if (!seen) {
            listing_.files.push_back(
                InputFile{given, path, member_name_for(path.filename().string()), info});
        }
        return true;
    }

    void warn(std::string text) { listing_.warnings.push_back(std::move(text)); }

    InputListing listing_;
};

}  // namespace

std::vector<std::string> parse_name_list(std::string_view text) {
    const std::size_t end = text.find('\x1a');
    if (end != std::string_view::npos) {
        text = text.substr(0, end);
    }
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t stop = text.find_first_of("\r\n", start);
        if (stop == std::string_view::npos) {
            stop = text.size();
        }
        std::string_view line = text.substr(start, stop - start);
        while (!line.empty() && is_blank(line.front())) {
            line.remove_prefix(1);
        }
        while (!line.empty() && is_blank(line.back())) {
            line.remove_suffix(1);
        }
        if (!line.empty()) {
            names.emplace_back(line);
        }
        start = stop + 1;
    }
    return names;
}

std::string member_name_for(std::string_view file_name) {
    const std::size_t slash = file_name.find_last_of("/\\");
    if (slash != std::string_view::npos) {
        file_name.remove_prefix(slash + 1);
    }
    return dos_upper(file_name);
}

InputListing list_input_files(const std::vector<std::string>& names) {
    Lister lister;
    for (const std::string& name : names) {
        lister.add_name(name);
    }
    return lister.take();
}

}  // namespace velmor
