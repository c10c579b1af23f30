#include "platform/terminal_session.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>

#include "posix/posix_io.h"

namespace velmor {
namespace {

constexpr std::size_t kSeqMax = 256;

struct RestoreSeq {
    char bytes[kSeqMax];
    std::size_t size;
};

int g_fd = -1;
termios g_saved{};
termios g_raw{};
// Two buffers, so a signal never sees one half written.
RestoreSeq g_seq[2]{};
std::atomic<int> g_seq_index{0};
std::atomic<bool> g_raw_wanted{false};
volatile std::sig_atomic_t g_resumed = 0;
bool g_installed = false;

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

void put_back() {
    const RestoreSeq& seq = g_seq[g_seq_index.load()];
    write_all(STDOUT_FILENO, seq.bytes, seq.size);
    ::tcsetattr(g_fd, TCSADRAIN, &g_saved);
}

extern "C" void on_end_signal(int sig) {
    int saved_errno = errno;
    put_back();
    errno = saved_errno;
    ::_exit(128 + sig);
}

extern "C" void on_stop(int /*sig*/) {
    int saved_errno = errno;
    put_back();
    std::signal(SIGTSTP, SIG_DFL);
    ::raise(SIGTSTP);
    errno = saved_errno;
}

extern "C" void on_continue(int /*sig*/) {
    int saved_errno = errno;
    struct sigaction sa {};
    sa.sa_handler = on_stop;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTSTP, &sa, nullptr);
    if (g_raw_wanted.load()) {
        ::tcsetattr(g_fd, TCSADRAIN, &g_raw);
        g_resumed = 1;
    }
    errno = saved_errno;
}

void handle(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    for (int s : kEndSignals) {
        sigaddset(&sa.sa_mask, s);
    }
    sigaddset(&sa.sa_mask, SIGTSTP);
    sigaddset(&sa.sa_mask, SIGCONT);
    ::sigaction(sig, &sa, nullptr);
}

}  // namespace

TerminalSession::TerminalSession(int fd) : fd_(fd) {
    if (g_installed || ::isatty(fd) == 0 || ::tcgetattr(fd, &g_saved) != 0) {
        return;
    }
    g_fd = fd;
    g_raw = g_saved;
    g_raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    g_raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
    g_raw.c_cc[VMIN] = 0;
    g_raw.c_cc[VTIME] = 0;
    for (int s : kEndSignals) {
        handle(s, on_end_signal);
    }
    handle(SIGTSTP, on_stop);
    handle(SIGCONT, on_continue);
    g_installed = true;
    owner_ = true;
}

TerminalSession::~TerminalSession() {
    restore();
}

void TerminalSession::enter_raw() {
    if (!owner_ || !g_installed) {
        return;
    }
    g_raw_wanted.store(true);
    ::tcsetattr(g_fd, TCSADRAIN, &g_raw);
}

void TerminalSession::leave_raw() {
    if (!owner_ || !g_installed) {
        return;
    }
    g_raw_wanted.store(false);
    ::tcsetattr(g_fd, TCSADRAIN, &g_saved);
}

void TerminalSession::set_restore_sequence(std::string_view seq) {
    int next = 1 - g_seq_index.load();
    std::size_t n = std::min(seq.size(), kSeqMax);
    std::memcpy(g_seq[next].bytes, seq.data(), n);
    g_seq[next].size = n;
    g_seq_index.store(next);
}

bool TerminalSession::take_resumed() {
    if (g_resumed == 0) {
        return false;
    }
    g_resumed = 0;
    return true;
}

bool TerminalSession::resume_pending() const {
    return g_resumed != 0;
}

void TerminalSession::restore() {
    if (!owner_ || !g_installed) {
        return;
    }
    for (int s : kEndSignals) {
        std::signal(s, SIG_DFL);
    }
    std::signal(SIGTSTP, SIG_DFL);
    std::signal(SIGCONT, SIG_DFL);
    put_back();
    g_raw_wanted.store(false);
    g_installed = false;
}

}  // namespace velmor
