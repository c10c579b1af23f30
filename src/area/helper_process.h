// SPDX-License-Identifier: MIT
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <csignal>
#include <cstddef>
#include <span>
#include <vector>

#include "posix/posix_io.h"

namespace velmor {

// A process of velmor-area's that works beside it for the whole pass (the guardian, the runs'
// launcher), spoken to through a socket pair of messages.
struct HelperProcess {
    pid_t pid = -1;  // -1: none could be started (errno says why)
    UniqueFd socket;
};

// Forks the helper with every signal held back until it has set its own way with them (else
// velmor-area's handler would tell velmor-area itself to stop); `body` runs in it with its end of
// the socket and the signal mask velmor-area had, and never returns.
HelperProcess start_helper(void (*body)(int socket, const sigset_t& mask, void* data), void* data);

// Every descriptor but `kept` closed, the standard streams on /dev/null, so that nothing
// velmor-area shares (a folder's lock, a run's output, the caller's pipe) is held by a helper;
// `kept` as it is now numbered.
int keep_only(int kept);

// A message of `bytes` with `fds` (at most kMostFds) passed along; false when it did not go
// whole.
inline constexpr std::size_t kMostFds = 4;
bool send_with_fds(int socket, std::span<const char> bytes, std::span<const int> fds);

// The next message into `bytes`: its size (0 at the socket's end, -1 on an error, errno kept),
// the descriptors that came with it, and whether it was cut short.
struct Received {
    ssize_t size = -1;
    std::vector<UniqueFd> fds;
    bool truncated = false;
};
Received receive_with_fds(int socket, std::span<char> bytes);

}  // namespace velmor
