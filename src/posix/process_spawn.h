// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace velmor {

// How a program was started and how it ended.
struct SpawnResult {
    int start_error = 0;  // the errno of a start that failed; 0 when the program ran
    int wait_status = 0;  // as waitpid() gives it, once the program has ended

    bool started() const { return start_error == 0; }
    // The exit code a shell would give: the program's own, or 128 + the signal that ended it.
    int exit_code() const;
};

// How the program's name is found.
enum class ProgramLookup {
    AsGiven,  // a path, used as it is
    OnPath,   // a bare name is looked for in PATH (posix_spawnp)
};

// `strings` as a program is started with them (its arguments, its environment): pointers to each,
// ended by a null pointer, valid while `strings` lives unchanged. They are only read; the pointers
// are not const because execve's are not.
std::vector<char*> program_strings(const std::vector<std::string>& strings);

// Starts `program` with `arguments` (the first is the name it is called by) and `environment`,
// standard input from `input_fd` unless that is -1, everything else inherited, and waits until it
// has ended. Meanwhile SIGINT and SIGQUIT are ignored here, as system() does, while the program
// gets them, and SIGPIPE, at their defaults and with no signal blocked: Ctrl-C stops the program
// and not the caller. With the end signals installed (end_signals.h), SIGTERM or SIGHUP meanwhile
// is passed on to the program, and the caller ends only after it.
SpawnResult spawn_and_wait(const std::string& program, const std::vector<std::string>& arguments,
                           int input_fd, char* const* environment,
                           ProgramLookup lookup = ProgramLookup::AsGiven);

// The number of threads of this process; 0 when it cannot be told.
std::size_t thread_count();

// Ends the process with a message on standard error, as `program`, unless it has one thread: a
// process forked from one of several would find a lock another thread held at the fork (the
// allocator's, stdio's) locked for ever. `what` says what was to be forked.
void require_one_thread(const char* program, const char* what);

// Runs `program` in a forked process as though it had been started with `environment` by
// spawn_and_wait, and waits for it: standard input from `input_fd` unless that is -1, the
// descriptors marked close-on-exec closed, `environ` set to `environment`, every caught signal
// back at its default (SIGINT, SIGQUIT and SIGPIPE as well; the faults' SIGSEGV, SIGBUS, SIGFPE,
// SIGILL and SIGTRAP, which only a runtime like the sanitizers' catches, as they are), ignored
// ones still ignored, no signal
// blocked, no end signal handling of this process left. Output waiting in stdio is written before
// the fork; the program's own is written after it returns, and the process ends with what it
// returned, without this process's atexit handlers. An exception out of `program` ends it as an
// uncaught one ends a program. To be called from a process of one thread: with another, it
// aborts, since a lock that thread held at the fork (the allocator's, stdio's) would stay
// locked in the forked process for ever.
SpawnResult fork_and_wait(const std::function<int()>& program, int input_fd,
                          char* const* environment);

}  // namespace velmor
