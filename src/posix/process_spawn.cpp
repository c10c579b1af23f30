// SPDX-License-Identifier: MIT
#include "posix/process_spawn.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "posix/end_signals.h"

extern char** environ;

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

// Waits for `child`, recorded as the program waited for, without reaping it until it is no
// longer recorded, so that its process id cannot go to another process meanwhile.
void wait_for_program(pid_t child, SpawnResult& result) {
    siginfo_t ended{};
    while (waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) == -1 &&
           errno == EINTR) {
    }
    const EndSignalsHeld held;
    set_waited_program(0);
    while (waitpid(child, &result.wait_status, 0) == -1 && errno == EINTR) {
    }
}

// A fault of the program itself: no part of Velmor catches one, only a runtime such as the
// sanitizers', which a program started anew would install again.
bool is_fault_signal(int sig) {
    return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGTRAP;
}

// What exec does to the signals of a process, with what spawn_and_wait asks of it besides.
void signals_as_after_exec() {
    for (int sig = 1; sig < NSIG; ++sig) {
        if (is_fault_signal(sig)) {
            continue;
        }
        struct sigaction now {};
        if (sigaction(sig, nullptr, &now) != 0) {
            continue;  // no such signal, or one of the C library's own
        }
        const bool reset = sig == SIGINT || sig == SIGQUIT || sig == SIGPIPE;
        if (reset || (now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN)) {
            struct sigaction standard {};
            standard.sa_handler = SIG_DFL;
            sigemptyset(&standard.sa_mask);
            sigaction(sig, &standard, nullptr);
        }
    }
    forget_end_signals();
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Closes every descriptor that exec would close.
void close_on_exec_descriptors() {
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) {
        return;
    }
    const int own = dirfd(folder);
    std::vector<int> marked;
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == own) {
            continue;
        }
        const int flags = fcntl(static_cast<int>(fd), F_GETFD);
        if (flags != -1 && (flags & FD_CLOEXEC) != 0) {
            marked.push_back(static_cast<int>(fd));
        }
    }
    closedir(folder);
    for (const int fd : marked) {
        close(fd);
    }
}

[[noreturn]] void run_forked(const std::function<int()>& program, int input_fd,
                             char* const* environment) {
    if (input_fd != -1 && dup2(input_fd, STDIN_FILENO) == -1) {
        _exit(127);
    }
    signals_as_after_exec();
    close_on_exec_descriptors();
    environ = const_cast<char**>(environment);
    int status = 0;
    try {
        status = program();
    } catch (...) {
        std::terminate();  // as an exception nobody caught ends a program, with its words
    }
    std::fflush(nullptr);
    _exit(status);
}

}  // namespace

// The kernel gives its folder of threads a link for each besides the two of any folder: one
// stat, where reading its status would have the kernel write out some fifty lines.
std::size_t thread_count() {
    struct stat task {};
    if (stat("/proc/self/task", &task) != 0 || task.st_nlink < 3) {
        return 0;
    }
    return static_cast<std::size_t>(task.st_nlink - 2);
}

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
    wait_for_program(child, result);
    return result;
}

void require_one_thread(const char* program, const char* what) {
    if (const std::size_t threads = thread_count(); threads != 1) {
        std::fprintf(stderr, "%s: %zu threads where %s may be forked only from one\n", program,
                     threads, what);
        std::abort();
    }
}

SpawnResult fork_and_wait(const std::function<int()>& program, int input_fd,
                          char* const* environment) {
    require_one_thread("velmor", "a program");
    SpawnResult result;
    // What this process has written so far is not the program's to write again.
    std::fflush(nullptr);
    const InterruptsIgnored ignored;
    pid_t child = 0;
    {
        const EndSignalsHeld held;
        child = fork();
        if (child == 0) {
            run_forked(program, input_fd, environment);
        }
        if (child < 0) {
            result.start_error = errno;
            return result;
        }
        set_waited_program(child);
    }
    wait_for_program(child, result);
    return result;
}

}  // namespace velmor
