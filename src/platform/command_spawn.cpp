#include "platform/command_spawn.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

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

void wait_for(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) == -1 && errno == EINTR) {
    }
}

}  // namespace

int spawn_and_wait(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   int input_fd, char* const* environment) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    SpawnSetup setup;
    if (const int err = setup.prepare(input_fd)) {
        return err;
    }
    const InterruptsIgnored ignored;
    pid_t child = 0;
    if (const int err = posix_spawn(&child, program.c_str(), setup.actions(), setup.attributes(),
                                    argv.data(), environment)) {
        return err;
    }
    wait_for(child);
    return 0;
}

}  // namespace velmor
