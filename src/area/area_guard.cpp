// SPDX-License-Identifier: MIT
#include "area/area_guard.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "area/helper_process.h"

namespace velmor {

namespace {

// What velmor-area tells the guardian: a run has started in a working folder (with the run's
// end to watch and the folder it is in), the folder is gone, or the pass is over.
struct Word {
    WordKind kind;
    std::uint64_t device;
    std::uint64_t inode;
    char name[48];
};

// A working folder the guardian knows of, and the run last started in it.
struct Watched {
    WorkingFolder work;
    UniqueFd folder;
    UniqueFd run;
};

// Removes a working folder as velmor-area does, no link followed, and only while it is still the
// folder that was made; false while it is not free (what its run started still works there).
bool remove_watched(const Watched& watched) {
    if (fchdir(watched.folder.get()) != 0 || !still_working_folder(".", watched.work)) {
        return true;
    }
    // Busy is told by the removal itself: asking the lock again after it would take a run that
    // ended in between for a folder gone.
    std::string why;
    return remove_working_folder(".", watched.work.name, why) || why != kStillWorking;
}

// How often a working folder whose run has ended, but is not free yet, is tried again.
constexpr int kRetryMilliseconds = 100;

// Each folder once the run in it has ended and it is free (at once for one that waits empty for
// its next run).
[[noreturn]] void remove_all_watched(std::vector<Watched>& watched) {
    std::vector<bool> ended(watched.size(), false);
    while (!watched.empty()) {
        std::vector<pollfd> fds;
        fds.reserve(watched.size());
        bool waiting_free = false;
        for (std::size_t i = 0; i < watched.size(); ++i) {
            // What tells an ended run's end stays readable: it is left out of the poll.
            fds.push_back(pollfd{ended[i] ? -1 : watched[i].run.get(), POLLIN, 0});
            waiting_free = waiting_free || ended[i];
        }
        if (poll(fds.data(), fds.size(), waiting_free ? kRetryMilliseconds : -1) < 0 &&
            errno != EINTR) {
            _exit(1);
        }
        for (std::size_t i = fds.size(); i-- > 0;) {
            if (fds[i].revents != 0) {
                ended[i] = true;
            }
            if (ended[i] && remove_watched(watched[i])) {
                watched.erase(watched.begin() + static_cast<std::ptrdiff_t>(i));
                ended.erase(ended.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
    _exit(0);
}

bool same_folder(const WorkingFolder& work, const Word& word) {
    return static_cast<std::uint64_t>(work.device) == word.device &&
           static_cast<std::uint64_t>(work.inode) == word.inode;
}

[[noreturn]] void guard(int socket, const sigset_t& mask) {
    // Velmor-area's stop signals come to its whole process group: what the guardian has to do
    // outlasts them, and it ends by itself.
    for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) {
        std::signal(signal, SIG_IGN);
    }
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    socket = keep_only(socket);
    std::vector<Watched> watched;
    for (;;) {
        Word word;
        Received received =
            receive_with_fds(socket, std::span<char>(reinterpret_cast<char*>(&word), sizeof word));
        const ssize_t n = received.size;
        if (n == 0) {
            remove_all_watched(watched);  // velmor-area is gone without its last word
        }
        if (n < 0) {
            _exit(1);  // nothing more can be heard: nothing is removed on a guess
        }
        std::vector<UniqueFd>& fds = received.fds;
        if (static_cast<std::size_t>(n) != sizeof word || word.kind == WordKind::Done) {
            _exit(0);
        }
        std::erase_if(watched, [&](const Watched& w) { return same_folder(w.work, word); });
        if (word.kind == WordKind::Run && fds.size() == 2) {
            word.name[sizeof word.name - 1] = '\0';
            Watched w;
            w.work.name = word.name;
            w.work.device = static_cast<dev_t>(word.device);
            w.work.inode = static_cast<ino_t>(word.inode);
            w.folder = std::move(fds[0]);
            w.run = std::move(fds[1]);
            watched.push_back(std::move(w));
        }
    }
}

}  // namespace

void AreaGuard::start() {
    if (tried_) {
        return;
    }
    tried_ = true;
    HelperProcess helper =
        start_helper([](int socket, const sigset_t& mask, void*) { guard(socket, mask); }, nullptr);
    if (helper.pid > 0) {
        pid_ = helper.pid;
        socket_ = std::move(helper.socket);
    }
}

bool AreaGuard::send(WordKind kind, const WorkingFolder& work, int folder, int run) {
    if (!socket_) {
        return false;
    }
    Word word;
    std::memset(&word, 0, sizeof word);  // no stray bytes between the fields
    word.kind = kind;
    word.device = static_cast<std::uint64_t>(work.device);
    word.inode = static_cast<std::uint64_t>(work.inode);
    work.name.copy(word.name, sizeof word.name - 1);
    const int fds[2] = {folder, run};
    const std::span<const int> passed =
        kind == WordKind::Run ? std::span<const int>(fds) : std::span<const int>();
    if (!send_with_fds(socket_.get(),
                       std::span<const char>(reinterpret_cast<const char*>(&word), sizeof word),
                       passed)) {
        socket_.reset();  // the guardian is gone: the next pass removes what is left
        return false;
    }
    return true;
}

void AreaGuard::watch(int folder, WorkingFolder& work, int run) {
    // A run that could not be started has no end to wait for.
    if (run < 0 || folder < 0 || work.name.size() >= sizeof(Word::name)) {
        return;
    }
    work.watched = send(WordKind::Run, work, folder, run);
}

void AreaGuard::forget(WorkingFolder& work) {
    if (work.watched) {
        send(WordKind::Gone, work, -1, -1);
        work.watched = false;
    }
}

void AreaGuard::finish() {
    if (pid_ < 0) {
        return;
    }
    send(WordKind::Done, WorkingFolder{}, -1, -1);
    socket_.reset();
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

}  // namespace velmor
