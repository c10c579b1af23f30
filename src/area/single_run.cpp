// SPDX-License-Identifier: MIT
#include "area/single_run.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "posix/environment.h"
#include "posix/posix_io.h"
#include "posix/process_spawn.h"
#include "run/velmor_program.h"

namespace velmor {

namespace {

// What a run's plain output shows before each status line: the bullet, in UTF-8, and a blank.
constexpr std::string_view kBullet = "\xE2\x96\xA0 ";

// The signals velmor-area handles its own way; a run gets them as it would alone.
constexpr std::array<int, 5> kStopSignals{SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE};

// What a run is sent when velmor-area ends before it: it ends as on a hangup, passing the signal
// to its command.
constexpr int kParentGone = SIGHUP;

// A pipe whose ends close on exec; false, with errno, when there is none.
bool open_pipe(UniqueFd& read_end, UniqueFd& write_end) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    read_end.reset(ends[0]);
    write_end.reset(ends[1]);
    return true;
}

}  // namespace

// Into a pipe the run writes each status line whole, however long: no row of it is wrapped.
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
    if (line_.starts_with(kBullet)) {
        status_ = line_.substr(kBullet.size());
    }
    if (line_.find_first_not_of(' ') != std::string::npos) {
        last_ = line_;
    }
    line_.clear();
}

SingleRun start_single(const std::string& folder, const std::string& archive,
                       const std::vector<std::string>& environment,
                       const std::vector<std::filesystem::path>& companion_folders,
                       const InProcessCompanions& in_process, const RunHints& hints,
                       const std::vector<std::string>& options) {
    SingleRun run;
    // Made before the fork: the child only runs.
    std::vector<std::string> arguments = options;
    arguments.push_back(archive);
    arguments.emplace_back("/NP");
    UniqueFd from_run;
    UniqueFd to_here;
    // Says why the run could not be set up; closed unwritten by a setup that succeeds.
    UniqueFd why_not;
    UniqueFd tell;
    if (!open_pipe(from_run, to_here) || !open_pipe(why_not, tell)) {
        run.start_error = errno;
        return run;
    }

    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : kStopSignals) {
        sigaddset(&stops, signal);
    }
    // The run is the whole program, run in the forked process without exec: that is sound only
    // while velmor-area has this one thread, since a lock another thread held at the fork (the
    // allocator's, stdio's) would stay locked in the run for ever. It must not start otherwise.
    if (const std::size_t threads = thread_count(); threads != 1) {
        std::fprintf(stderr, "velmor-area: %zu threads where a run may be forked only from one\n",
                     threads);
        std::abort();
    }
    const pid_t area = getpid();
    sigset_t kept;
    pthread_sigmask(SIG_BLOCK, &stops, &kept);
    run.pid = fork();
    if (run.pid == 0) {
        // Until its group is its own, the run is in this one, and a Ctrl-C may already wait for
        // it: ignoring a signal discards one that waits, so only then is each made default again.
        setpgid(0, 0);
        for (const int signal : kStopSignals) {
            std::signal(signal, SIG_IGN);
            std::signal(signal, SIG_DFL);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // The run ends with velmor-area: told by a signal when it dies from now on, and ended at
        // once when it is already gone (its parent is then another process). Asked only now that
        // the signal is neither ignored nor held back.
        if (prctl(PR_SET_PDEATHSIG, kParentGone) != 0 || getppid() != area) {
            _exit(127);
        }
        // Output velmor-area had not yet written is not the run's to write.
        __fpurge(stdout);
        __fpurge(stderr);
        const int input = open("/dev/null", O_RDONLY);
        if (input >= 0 && dup2(input, STDIN_FILENO) >= 0 &&
            dup2(to_here.get(), STDOUT_FILENO) >= 0 && dup2(to_here.get(), STDERR_FILENO) >= 0 &&
            chdir(folder.c_str()) == 0) {
            // The run holds nothing of velmor-area's: no folder's lock, no other run's output,
            // not the caller's streams, nor the word of a setup that failed.
            close_descriptors_above_stderr();
            prctl(PR_SET_NAME, "velmor");
            const int status = run_velmor_program(arguments, Environment(environment),
                                                  companion_folders, hints, in_process);
            std::fflush(stdout);
            std::fflush(stderr);
            _exit(status);
        }
        const int error = errno;
        // Nothing is left to tell it by should this fail too: the run's end says it did not start.
        [[maybe_unused]] const ssize_t told = write(tell.get(), &error, sizeof error);
        _exit(127);
    }
    const int fork_error = errno;
    pthread_sigmask(SIG_SETMASK, &kept, nullptr);
    if (run.pid < 0) {
        run.start_error = fork_error;
        return run;
    }
    // Not waited for here: the run may not be given a processor for a while, and velmor-area
    // has the others to see to; a setup that failed is read at the run's end.
    tell.reset();
    run.start_failure = std::move(why_not);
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
    int error = 0;
    ssize_t n = 0;
    while ((n = read(run.start_failure.get(), &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (n == static_cast<ssize_t>(sizeof error)) {
        end.start_error = error;
    }
    return end;
}

}  // namespace velmor
