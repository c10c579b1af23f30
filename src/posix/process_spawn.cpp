// SPDX-License-Identifier: MIT
#include "posix/process_spawn.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "posix/end_signals.h"

namespace velmor {

namespace {

// SIGINT and SIGQUIT ignored for the lifetime of the guard, the previous handling restored after.
class InterruptsIgnored {
  public:
    InterruptsIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGINT, &ignore, &old_interrupt_);
        sigaction(SIGQUIT, &ignore, &old_quit_);
    }
    InterruptsIgnored(const InterruptsIgnored&) = delete;
    InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;
    ~InterruptsIgnored() {
        sigaction(SIGINT, &old_interrupt_, nullptr);
        sigaction(SIGQUIT, &old_quit_, nullptr);
    }

  private:
    struct sigaction old_interrupt_ {};
    struct sigaction old_quit_ {};
};

class SpawnSetup {
  public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    ~SpawnSetup() {
        posix_spawnattr_destroy(&attributes_);
        posix_spawn_file_actions_destroy(&actions_);
    }

    // Returns 0 or an errno.
    int prepare(int input_fd) {
        if (input_fd != -1) {
            if (const int err =
                    posix_spawn_file_actions_adddup2(&actions_, input_fd, STDIN_FILENO)) {
                return err;
            }
        }
        // Ignored here means ignored after exec; the program gets the usual handling back. An
        // ignored SIGPIPE would be inherited the same way, so it is reset as well.
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGQUIT);
        sigaddset(&defaults, SIGPIPE);
        // Nothing the caller's thread happens to block stays blocked in the program.
        sigset_t no_mask;
        sigemptyset(&no_mask);
        if (const int err = posix_spawnattr_setsigdefault(&attributes_, &defaults)) {
            return err;
        }
        if (const int err = posix_spawnattr_setsigmask(&attributes_, &no_mask)) {
            return err;
        }
        return posix_spawnattr_setflags(&attributes_,
                                        POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

  private:
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
};

}  // namespace

int SpawnResult::exit_code() const {
    if (WIFSIGNALED(wait_status)) {
        return exit_status_of_signal(WTERMSIG(wait_status));
    }
    return WEXITSTATUS(wait_status);
}

std::vector<char*> program_strings(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (const std::string& text : strings) {
        pointers.push_back(const_cast<char*>(text.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

SpawnResult spawn_and_wait(const std::string& program, const std::vector<std::string>& arguments,
                           int input_fd, char* const* environment, ProgramLookup lookup) {
    const std::vector<char*> argv = program_strings(arguments);

    SpawnResult result;
    SpawnSetup setup;
    if ((result.start_error = setup.prepare(input_fd)) != 0) {
        return result;
    }
    const InterruptsIgnored ignored;
    pid_t child = 0;
    {
        // An end signal that comes while the program starts finds it recorded.
        const EndSignalsHeld held;
        const auto start = lookup == ProgramLookup::OnPath ? posix_spawnp : posix_spawn;
        result.start_error = start(&child, program.c_str(), setup.actions(), setup.attributes(),
                                   argv.data(), environment);
        if (result.start_error != 0) {
            return result;
        }
        set_waited_program(child);
    }
    // Waited for without reaping it, so that its process id cannot go to another process while
    // it is still recorded.
    siginfo_t ended{};
    while (waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) == -1 &&
           errno == EINTR) {
    }
    const EndSignalsHeld held;
    set_waited_program(0);
    while (waitpid(child, &result.wait_status, 0) == -1 && errno == EINTR) {
    }
    return result;
}

}  // namespace velmor
