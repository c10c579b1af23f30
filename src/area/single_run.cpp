// SPDX-License-Identifier: MIT
#include "area/single_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string_view>

#include "posix/posix_io.h"
#include "posix/process_spawn.h"

namespace velmor {

namespace {

// What a run's plain output shows before each status line: the bullet, in UTF-8, and a blank.
constexpr std::string_view kBullet = "\xE2\x96\xA0 ";

// The width of the plain output's rows: a longer text goes on in the next row.
constexpr std::size_t kRowWidth = 80;

std::size_t characters(std::string_view utf8) {
    std::size_t count = 0;
    for (const char c : utf8) {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

}  // namespace

// A status line too long for its row goes on in the rows below it, as the screen wraps it; a
// bullet alone on its row means that the text did not fit beside it and starts on the next.
void RunOutput::take(std::string_view bytes) {
    for (const char c : bytes) {
        if (c == '\n') {
            end_line();
        } else if (line_.size() < kLongest) {
            line_ += c;
        }
    }
}

std::string RunOutput::reason() {
    end_line();
    return status_.empty() ? last_ : status_;
}

void RunOutput::end_line() {
    if (!line_.empty() && line_.back() == '\r') {
        line_.pop_back();
    }
    const std::string_view bullet = kBullet.substr(0, kBullet.size() - 1);
    if (line_ == bullet) {
        status_.clear();
        continuing_ = true;
    } else if (line_.starts_with(kBullet)) {
        status_ = line_.substr(kBullet.size());
        continuing_ = characters(line_) == kRowWidth;
    } else if (continuing_) {
        status_ += status_.empty() && line_.starts_with(' ') ? line_.substr(1) : line_;
        continuing_ = characters(line_) == kRowWidth;
    }
    if (line_.find_first_not_of(' ') != std::string::npos) {
        last_ = line_;
    }
    line_.clear();
}

SingleRun start_single(const std::string& velmor, const std::string& folder,
                       const std::string& archive, const std::vector<std::string>& environment) {
    SingleRun run;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        run.start_error = errno;
        return run;
    }
    UniqueFd from_run(ends[0]);
    UniqueFd to_here(ends[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, to_here.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, to_here.get(), STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) {
        sigaddset(&defaults, signal);
    }
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    const std::vector<std::string> arguments{"velmor", archive, "/NP"};
    std::vector<char*> argv = program_strings(arguments);
    std::vector<char*> envp = program_strings(environment);
    const int started =
        posix_spawn(&run.pid, velmor.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (started != 0) {
        run.pid = -1;
        run.start_error = started;
        return run;
    }
    run.output = std::move(from_run);
    // By its number: this C library's header declares it without C linkage.
    run.exit_watch.reset(static_cast<int>(syscall(SYS_pidfd_open, run.pid, 0)));
    return run;
}

SingleRunEnd end_single(const SingleRun& run, RunOutput& output) {
    SingleRunEnd end;
    if (run.pid < 0) {
        end.start_error = run.start_error;
        return end;
    }
    int status = 0;
    while (waitpid(run.pid, &status, 0) < 0 && errno == EINTR) {
    }
    SpawnResult result;
    result.wait_status = status;
    end.exit_code = result.exit_code();
    end.reason = output.reason();
    return end;
}

}  // namespace velmor
