// SPDX-License-Identifier: MIT
#include "tools/edit/edit.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "dos/dos_path.h"
#include "dos/file_failure.h"
#include "dos/folder_index.h"
#include "dos/read_only.h"
#include "dos/utf8.h"
#include "posix/end_signals.h"
#include "posix/environment.h"
#include "posix/locale_charset.h"
#include "posix/posix_io.h"
#include "posix/process_spawn.h"
#include "posix/temporary_files.h"
#include "tools/common/atomic_replacement.h"
#include "tools/common/command_line.h"
#include "tools/common/tool_error.h"
#include "tools/edit/editor_command.h"
#include "tools/edit/editor_text.h"
#include "tools/edit/private_copy.h"

namespace velmor {

namespace {

constexpr int kKeptAsItWas = 1;
constexpr int kEditFailed = 2;
// How many characters without a code page 437 form are named before the rest are counted.
constexpr std::size_t kNamedAtMost = 5;

constexpr const char* kUsage =
    "Usage: edit FILE\n"
    "Opens FILE (\\ or / between folders, names matched without regard to case; created when\n"
    "missing) in $VISUAL, else $EDITOR, else sensible-editor found on PATH, and waits for it.\n"
    "FILE is DOS text in code page 437. In a UTF-8 locale the editor gets a private UTF-8 copy\n"
    "with Linux line ends, and what it saves goes back into FILE in code page 437, each line\n"
    "ended by CR LF; a FILE left unchanged is not written. A character that code page 437 has no\n"
    "form for is named, and on a terminal you choose between editing again and keeping FILE as\n"
    "it was. In any other locale the editor gets FILE itself.\n"
    "Exit code: 0 when FILE holds what was saved; the editor's own when it failed (FILE then\n"
    "stays as it was in a UTF-8 locale); 1 when FILE was kept as it was because of a character\n"
    "without a code page 437 form; 2 when no editor could be started or FILE could not be read\n"
    "or written.\n";

std::filesystem::path file_to_edit(const std::string& name) {
    FileResult<std::filesystem::path> resolved = try_resolve_dos_path(name, NameUse::Create);
    if (!resolved) {
        throw ToolError(name_and_words(resolved.failure()));
    }
    std::filesystem::path path = std::move(resolved).value();
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            throw ToolError(name + ": a folder, not a file");
        }
        return path;
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) {
        throw ToolError(name_and_words(name, file_error_from_errno(errno)));
    }
    if (fd >= 0) {
        close(fd);
    }
    return path;
}

// Starts the editor without a shell and waits for it, ignoring Ctrl-C meanwhile as system()
// does (the editor gets it). SIGTERM and SIGHUP are passed on to it while an EndSignalsPassedOn
// lives.
int run_editor(std::vector<std::string> command, const std::string& file) {
    // A name starting with "-" would be taken for an option.
    command.push_back(file.front() == '-' ? "./" + file : file);
    const SpawnResult result =
        spawn_and_wait(command.front(), command, -1, Environment::of_process().for_program().data(),
                       ProgramLookup::OnPath);
    if (!result.started()) {
        throw ToolError("cannot start the editor " + command.front() + ": " +
                        std::strerror(result.start_error));
    }
    return result.exit_code();
}

// No editor outlives the program that started edit: when that ends, even by SIGKILL, edit gets
// SIGHUP and passes it on to the editor as it passes on a hang-up of the terminal.
void hang_up_with_caller() {
    const pid_t caller = getppid();
    prctl(PR_SET_PDEATHSIG, SIGHUP);
    if (getppid() != caller) {
        raise(SIGHUP);  // it ended before it could be told
    }
}

std::string read_file(const std::filesystem::path& path, const std::string& display) {
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::string bytes;
    if (!fd || !read_to_end(fd.get(), bytes)) {
        throw system_error("reading " + display, errno);
    }
    return bytes;
}

// The file the text goes back to: the one behind a link, when FILE is one.
std::filesystem::path replaced_file(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path target = std::filesystem::canonical(path, error);
    return error ? path : target;
}

// Puts the new bytes in place of the file as a whole, so that a failure or a signal on the way
// leaves the old file as it was.
void write_file(const std::filesystem::path& path, const std::string& display,
                std::string_view bytes) {
    AtomicReplacement replacement(replaced_file(path), display, "edit");
    replacement.write_at(0, bytes.data(), bytes.size());
    replacement.commit({});
}

void say(const std::string& text) {
    std::fprintf(stderr, "edit: %s\n", text.c_str());
}

// On a terminal the editor has just given the screen back, with the cursor wherever it left it
// (for Velmor at the end of its prompt row): what edit says starts on a line of its own.
void start_on_a_fresh_line() {
    if (isatty(STDERR_FILENO) != 0) {
        std::fputs("\r\n", stderr);
    }
}

std::string described(const NoCp437Form& unmapped) {
    char code[16];
    if (!unmapped.character) {
        std::snprintf(code, sizeof code, "0x%02X", unmapped.byte);
        return std::string("byte ") + code + " is not UTF-8";
    }
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*unmapped.character));
    std::string text = "\"";
    append_utf8(text, *unmapped.character);
    return text + "\" (" + code + ") has no code page 437 form";
}

void name_the_unmapped(const std::string& display, const std::vector<NoCp437Form>& unmapped) {
    for (std::size_t i = 0; i < unmapped.size() && i < kNamedAtMost; ++i) {
        say(display + " line " + std::to_string(unmapped[i].line) + ", column " +
            std::to_string(unmapped[i].column) + ": " + described(unmapped[i]));
    }
    if (unmapped.size() > kNamedAtMost) {
        say("and " + std::to_string(unmapped.size() - kNamedAtMost) + " more");
    }
}

// One byte from standard input: 1, 0 at its end, -1 on an error or when an end signal came.
ssize_t read_key_byte(char& c) {
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, &c, 1);
        if (got >= 0 || errno != EINTR || EndSignalsPassedOn::received() != 0) {
            return got;
        }
    }
}

// Asks on the terminal whether to edit again (Enter or E) or keep the file as it was (K). False,
// without a question, when standard input is no terminal, and at its end or an end signal.
bool edit_again(const std::string& display) {
    if (isatty(STDIN_FILENO) == 0) {
        return false;
    }
    for (;;) {
        std::fprintf(stderr, "edit: E to edit again, K to keep %s as it was [E/k]? ",
                     display.c_str());
        std::fflush(stderr);
        std::string answer;
        char c = 0;
        ssize_t got = 0;
        while ((got = read_key_byte(c)) == 1 && c != '\n' && c != '\r') {
            answer += c;
        }
        if (got != 1) {
            std::fputc('\n', stderr);
            return false;
        }
        answer.erase(0, answer.find_first_not_of(" \t"));
        answer.erase(answer.find_last_not_of(" \t") + 1);
        if (answer.empty() || answer == "e" || answer == "E") {
            return true;
        }
        if (answer == "k" || answer == "K") {
            return false;
        }
    }
}

// After a failure edit has reported on the terminal, the message stays there until a key is
// pressed: Velmor draws its screen again as soon as edit ends.
void wait_for_a_key() {
    struct termios old {};
    if (isatty(STDIN_FILENO) == 0 || isatty(STDERR_FILENO) == 0 ||
        tcgetpgrp(STDIN_FILENO) != getpgrp() || tcgetattr(STDIN_FILENO, &old) != 0) {
        return;
    }
    struct termios raw = old;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);  // Ctrl-C is a key too
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    std::fputs("edit: press any key to go on", stderr);
    std::fflush(stderr);
    const EndSignalsPassedOn passed;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
        char c = 0;
        read_key_byte(c);
        tcflush(STDIN_FILENO, TCIFLUSH);  // the rest of a key that sends a sequence
        tcsetattr(STDIN_FILENO, TCSANOW, &old);
    }
    std::fputs("\r\n", stderr);
}

// The file is replaced as a whole when the text comes back, so what could not be written in
// place is refused before the user starts editing.
void check_writable(const std::filesystem::path& file, const std::string& display) {
    struct stat info {};
    if (stat(file.c_str(), &info) == 0 && is_dos_read_only(info)) {
        throw ToolError(display + " is read-only");
    }
    if (access(file.c_str(), W_OK) != 0) {
        throw system_error(display, errno);
    }
}

// Where what the editor saved is kept when it cannot go back into FILE after an end signal:
// FILE.edited beside it (FILE.edited-2 and so on when that is taken); when nothing can be written
// there, the private copy itself under that name in its folder; as the last way out, the private
// copy as it is. Named on standard error, never removed.
void keep_what_was_saved(PrivateCopy& copy, const std::filesystem::path& file,
                         const std::string& display, const std::string& saved) {
    constexpr int kNames = 20;
    const std::filesystem::path target = replaced_file(file);
    const std::string leaf = target.filename().string() + ".edited";
    const auto kept_name = [&](int n) { return n == 1 ? leaf : leaf + "-" + std::to_string(n); };
    const auto kept_in = [&](const std::string& where) {
        say("what the editor saved is kept in " + where + "; " + display + " is kept as it was");
    };
    for (int n = 1; n <= kNames; ++n) {
        const std::filesystem::path kept = target.parent_path() / kept_name(n);
        struct stat info {};
        if (lstat(kept.c_str(), &info) == 0) {
            continue;
        }
        try {
            AtomicReplacement out(kept, kept.string(), "edit", std::nullopt);
            out.write_at(0, saved.data(), saved.size());
            AtomicReplacement::Finish finish;
            finish.replace = false;
            out.commit(finish);
            kept_in(kept.string());
            return;
        } catch (const ToolError& e) {
            if (lstat(kept.c_str(), &info) != 0) {
                say(e.what());
                break;  // not taken meanwhile: nothing can be written there
            }
        }
    }
    for (int n = 1; n <= kNames; ++n) {
        const std::filesystem::path kept = std::filesystem::path(copy.folder()) / kept_name(n);
        if (copy.keep_as(kept)) {
            kept_in(kept.string());
            return;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    kept_in(copy.path());
    copy.keep();
}

// After an end signal passed on to the editor: what it saved goes back by the same checks and
// conversion as at a normal end, without a question; what cannot is kept.
void write_back_after_signal(PrivateCopy& copy, const std::filesystem::path& file,
                             const std::string& display, const std::string& given) {
    std::string saved;
    try {
        saved = copy.read();
    } catch (const ToolError& e) {
        start_on_a_fresh_line();
        say(e.what());
        return;
    }
    if (editor_text_unchanged(given, saved)) {
        return;
    }
    const Cp437Text back = cp437_from_editor_text(saved);
    start_on_a_fresh_line();
    if (back.unmapped.empty()) {
        try {
            write_file(file, display, back.bytes);
            return;
        } catch (const ToolError& e) {
            say(e.what());
        }
    } else {
        name_the_unmapped(display, back.unmapped);
    }
    keep_what_was_saved(copy, file, display, saved);
}

// The editor on a UTF-8 copy of the code page 437 file, and what it saved back in code page 437.
// `failed` is set when edit reports a failure of its own.
int edit_in_utf8(const std::vector<std::string>& command, const std::filesystem::path& file,
                 const std::string& display, bool& failed) {
    check_writable(file, display);
    const std::string given = editor_text_from_cp437(read_file(file, display));
    PrivateCopy copy(file.filename().string(), given);
    // Made after the copy, whose removal takes the end signals for its own until then.
    const EndSignalsPassedOn passed;
    for (;;) {
        const int code = run_editor(command, copy.path());
        if (EndSignalsPassedOn::received() != 0) {
            write_back_after_signal(copy, file, display, given);
            return code;
        }
        if (code != 0) {
            start_on_a_fresh_line();
            say("the editor ended with exit code " + std::to_string(code) + "; " + display +
                " is kept as it was");
            failed = true;
            return code;
        }
        const std::string saved = copy.read();
        if (editor_text_unchanged(given, saved)) {
            return 0;
        }
        const Cp437Text back = cp437_from_editor_text(saved);
        if (back.unmapped.empty()) {
            write_file(file, display, back.bytes);
            return 0;
        }
        start_on_a_fresh_line();
        name_the_unmapped(display, back.unmapped);
        if (!edit_again(display)) {
            if (EndSignalsPassedOn::received() != 0) {
                keep_what_was_saved(copy, file, display, saved);
            } else {
                say(display + " is kept as it was");
            }
            return kKeptAsItWas;
        }
    }
}

int edit(const CommandLine& line, bool& failed) {
    // The editor is another program, free to change any folder: run in process by velmor, edit
    // has every folder the run keeps read again.
    folder_index::forget();
    if (line.names.size() != 1) {
        throw ToolError("name one file to edit (-h shows the usage)");
    }
    std::vector<std::string> command =
        editor_command(std::getenv("VISUAL"), std::getenv("EDITOR"), std::getenv("PATH"));
    if (command.empty()) {
        throw ToolError("no editor found: set VISUAL or EDITOR, or install sensible-utils");
    }
    const std::filesystem::path file = file_to_edit(line.names.front());
    // What a killed edit of this file left beside it on its way back.
    const std::filesystem::path target = replaced_file(file);
    remove_abandoned_temporaries(target.parent_path(), TemporaryKind{"edit"},
                                 target.filename().string());
    if (!locale_is_utf8(Environment::of_process())) {
        const EndSignalsPassedOn passed;
        return run_editor(std::move(command), file.string());
    }
    return edit_in_utf8(command, file, line.names.front(), failed);
}

}  // namespace

int run_edit(const std::vector<std::string>& args) {
    hang_up_with_caller();
    bool failed = false;
    const int code =
        run_tool("edit", args, "", kUsage, kEditFailed, [&failed](const CommandLine& line) {
            try {
                return edit(line, failed);
            } catch (const ToolError&) {
                failed = true;
                start_on_a_fresh_line();
                throw;
            }
        });
    if (failed && EndSignalsPassedOn::received() == 0) {
        wait_for_a_key();
    }
    if (const int sig = EndSignalsPassedOn::received()) {
        end_by_signal(sig);
    }
    return code;
}

}  // namespace velmor
