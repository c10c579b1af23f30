// SPDX-License-Identifier: MIT
#include "platform/commands/builtin_interpreter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "dos/dos_name_case.h"
#include "dos/dos_path.h"
#include "dos/file_failure.h"
#include "dos/folder_index.h"
#include "dos/printable.h"
#include "posix/build_identity.h"
#include "posix/posix_io.h"
#include "posix/process_spawn.h"

namespace velmor {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

bool is_plain_file(const std::filesystem::path& file) {
    struct stat info {};
    return stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::vector<std::filesystem::path> path_folders(std::string_view path_variable) {
    std::vector<std::filesystem::path> folders;
    std::size_t start = 0;
    while (true) {
        const std::size_t colon = path_variable.find(':', start);
        const std::string_view entry = path_variable.substr(start, colon - start);
        folders.emplace_back(entry.empty() ? std::string_view(".") : entry);
        if (colon == std::string_view::npos) {
            return folders;
        }
        start = colon + 1;
    }
}

// Opens the input file `name` as DOS would name it; the reason it failed otherwise.
std::optional<FileError> open_input(const std::string& name, UniqueFd& file) {
    const FileResult<std::filesystem::path> host = try_resolve_dos_path(name, NameUse::Open);
    if (!host) {
        return host.failure().kind();
    }
    const int fd = open(host.value().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd == -1) {
        return file_error_from_errno(errno);
    }
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(fd);
        return FileError::AccessDenied;
    }
    file.reset(fd);
    return std::nullopt;
}

}  // namespace

CommandWords split_command_line(std::string_view line) {
    CommandWords result;
    std::size_t i = 0;
    while (i < line.size()) {
        if (is_blank(line[i])) {
            ++i;
            continue;
        }
        std::string word;
        bool quoted_word = false;  // "" is a word of its own, though empty
        std::string* into = &word;
        bool in_quotes = false;
        while (i < line.size() && (in_quotes || !is_blank(line[i]))) {
            const char c = line[i++];
            if (c == '"') {
                in_quotes = !in_quotes;
                quoted_word = quoted_word || into == &word;
            } else if (c == '<' && !in_quotes && into == &word) {
                into = &result.input_names.emplace_back();
            } else {
                into->push_back(c);
            }
        }
        if (!word.empty() || quoted_word) {
            result.words.push_back(std::move(word));
        }
    }
    return result;
}

std::optional<std::filesystem::path> find_program(
    std::string_view word, const std::vector<std::filesystem::path>& companion_folders,
    std::optional<std::string_view> path_variable) {
    if (word.empty()) {
        return std::nullopt;
    }
    if (word.find_first_of("/\\") != std::string_view::npos) {
        FileResult<std::filesystem::path> file = try_resolve_dos_path(word, NameUse::Open);
        if (file && is_plain_file(file.value())) {
            return std::move(file).value();
        }
        return std::nullopt;
    }
    std::vector<std::filesystem::path> folders = companion_folders;
    if (path_variable) {
        for (std::filesystem::path& folder : path_folders(*path_variable)) {
            folders.push_back(std::move(folder));
        }
    }
    const std::string lower = dos_lower(word);
    std::vector<std::string> names{std::string(word)};
    if (lower != word) {
        names.push_back(lower);
    }
    std::optional<std::filesystem::path> not_executable;
    for (const std::filesystem::path& folder : folders) {
        for (const std::string& name : names) {
            std::filesystem::path file = folder / name;
            if (!is_plain_file(file)) {
                continue;
            }
            if (access(file.c_str(), X_OK) == 0) {
                return file;
            }
            if (!not_executable) {
                not_executable = std::move(file);
            }
        }
    }
    return not_executable;
}

BuiltinInterpreter::BuiltinInterpreter(std::vector<std::filesystem::path> companion_folders,
                                       int message_fd, InProcessCompanions in_process)
    : companion_folders_(std::move(companion_folders)),
      message_fd_(message_fd),
      in_process_(std::move(in_process)),
      known_(in_process_.programs.size()) {}

const InProcessCompanion* BuiltinInterpreter::in_process_companion(
    const std::filesystem::path& program) const {
    if (in_process_.programs.empty()) {
        return nullptr;
    }
    struct stat found {};
    if (stat(program.c_str(), &found) != 0) {
        return nullptr;
    }
    for (std::size_t i = 0; i < in_process_.programs.size(); ++i) {
        KnownFile& known = known_[i];
        if (!known.asked) {
            known.asked = true;
            // The companion as this program finds it for itself: in its own folders, PATH aside.
            const std::optional<std::filesystem::path> own =
                find_program(in_process_.programs[i].name, companion_folders_, std::nullopt);
            struct stat info {};
            if (own && stat(own->c_str(), &info) == 0 && access(own->c_str(), X_OK) == 0) {
                const std::optional<std::string> identity = build_identity_of_file(own->string());
                known.ours = identity && *identity == in_process_.build_identity &&
                             !in_process_.build_identity.empty();
                known.device = info.st_dev;
                known.inode = info.st_ino;
            }
        }
        if (known.ours && known.device == found.st_dev && known.inode == found.st_ino) {
            return &in_process_.programs[i];
        }
    }
    return nullptr;
}

BuiltinInterpreter::Ran BuiltinInterpreter::run(std::string_view line,
                                                const Environment& environment) const {
    const CommandWords command = split_command_line(line);
    UniqueFd input;
    for (const std::string& name : command.input_names) {
        if (name.empty()) {
            write_message_line(message_fd_, "No input file named after <");
            return Ran::Nothing;
        }
        if (const std::optional<FileError> error = open_input(name, input)) {
            write_message_line(message_fd_,
                               "Cannot read input file " + name_and_words(name, *error));
            return Ran::Nothing;
        }
    }
    if (command.words.empty()) {
        return Ran::Nothing;
    }
    const std::string& program_word = command.words.front();
    const std::optional<std::filesystem::path> program =
        find_program(program_word, companion_folders_, environment.value("PATH"));
    if (!program) {
        write_message_line(message_fd_, "Bad command or file name: " + program_word);
        return Ran::Nothing;
    }
    const std::vector<char*> program_environment = environment.for_program();
    const InProcessCompanion* companion = in_process_companion(*program);
    SpawnResult result;
    if (companion != nullptr) {
        // The names the run read come with it, as a value: the archive's entry and the
        // folder's names are not read again, and what it changes there it hands back.
        changes_.expect();
        result = fork_and_wait(
            [&] {
                changes_.note_changes();
                const int status = companion->program(command.words);
                changes_.hand_back();
                return status;
            },
            input.get(), program_environment.data());
        changes_.apply();
    } else {
        result = spawn_and_wait(program->string(), command.words, input.get(),
                                program_environment.data());
    }
    if (!result.started()) {
        write_message_line(message_fd_,
                           "Cannot run " + program_word + ": " + std::strerror(result.start_error));
        return Ran::Nothing;
    }
    return companion != nullptr ? Ran::InProcess : Ran::Executed;
}

void write_message_line(int fd, std::string_view text) {
    std::string line = printable_ascii(text);
    line.push_back('\n');
    write_all(fd, line);
}

}  // namespace velmor
