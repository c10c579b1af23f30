// SPDX-License-Identifier: MIT
#include "area/run_set.h"

#include <poll.h>

#include <cerrno>
#include <ctime>

#include "posix/end_signals.h"

namespace velmor {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// The stop signal that came; the handler runs only inside ppoll.
volatile std::sig_atomic_t g_stop = 0;

extern "C" void on_stop_signal(int signal) {
    if (g_stop == 0) {
        g_stop = signal;
    }
}

}  // namespace

RunSet::RunSet() {
    g_stop = 0;
    const sigset_t stops = end_signal_set();
    sigprocmask(SIG_BLOCK, &stops, &before_);
    for (const int signal : kStopSignals) {
        sigdelset(&before_, signal);
    }
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigfillset(&action.sa_mask);
    for (const int signal : kStopSignals) {
        sigaction(signal, &action, nullptr);
    }
}

// The signals stay held back and handled: one that comes after the pass, as velmor-area ends, is
// not for it to die of.
RunSet::~RunSet() = default;

void RunSet::start(ArchiveJob job, std::size_t id) {
    runs_.push_back(Run{std::move(job), id});
}

bool RunSet::poll(int milliseconds) {
    std::vector<pollfd> fds;
    fds.reserve(runs_.size());
    // A run's output until it ends, then the run itself: what ends a run is never waited for
    // here while the others go on.
    for (const Run& run : runs_) {
        const int fd = run.output_open ? run.job.output() : run.job.exit_watch();
        fds.push_back(pollfd{run.ended ? -1 : fd, POLLIN, 0});
    }
    const timespec wait{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    const int ready = ppoll(fds.data(), fds.size(), &wait, &before_);
    if (ready < 0) {
        return errno == EINTR;
    }
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        Run& run = runs_[i];
        if (fds[i].revents == 0 || run.ended) {
            continue;
        }
        if (!run.output_open) {
            run.ended = true;
        } else if (!run.job.read_output()) {
            run.output_open = false;
            run.ended = run.job.exit_watch() < 0;
        }
    }
    return ready > 0;
}

std::vector<RunSet::Ended> RunSet::reap() {
    std::vector<Ended> ended;
    // From the last, as they are taken out.
    for (std::size_t i = runs_.size(); i-- > 0;) {
        if (runs_[i].ended) {
            ended.push_back(Ended{std::move(runs_[i].job), runs_[i].id});
            runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    return ended;
}

int RunSet::stop_asked() {
    if (g_stop == 0) {
        sigset_t waiting;
        if (sigpending(&waiting) == 0) {
            for (const int signal : kStopSignals) {
                if (sigismember(&waiting, signal) == 1) {
                    const timespec none{0, 0};
                    ppoll(nullptr, 0, &none, &before_);
                    break;
                }
            }
        }
    }
    return g_stop;
}

}  // namespace velmor
