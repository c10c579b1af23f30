// SPDX-License-Identifier: MIT
#include "area/single_run.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio_ext.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "area/helper_process.h"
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

namespace {

// What velmor-area asks the launcher to start: the run's folder, its argument words, its
// environment and its hints, as one message (a word count each, then each word by its length).
struct RunRequest {
    std::string folder;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    RunHints hints;
};

void put_number(std::string& out, std::uint32_t number) {
    out.append(reinterpret_cast<const char*>(&number), sizeof number);
}

void put_word(std::string& out, std::string_view word) {
    put_number(out, static_cast<std::uint32_t>(word.size()));
    out.append(word);
}

std::string encode(const RunRequest& request) {
    std::string out;
    put_number(out, static_cast<std::uint32_t>(request.arguments.size()));
    put_number(out, static_cast<std::uint32_t>(request.environment.size()));
    for (const std::string* word :
         {&request.folder, &request.hints.list_folder, &request.hints.swept_folder,
          &request.hints.no_kept_description, &request.hints.archive_entry}) {
        put_word(out, *word);
    }
    for (const std::string& word : request.arguments) {
        put_word(out, word);
    }
    for (const std::string& word : request.environment) {
        put_word(out, word);
    }
    return out;
}

// The words of a message, or none of a message not so made.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : rest_(bytes) {}
    bool number(std::uint32_t& number) {
        if (rest_.size() < sizeof number) {
            return false;
        }
        std::memcpy(&number, rest_.data(), sizeof number);
        rest_.remove_prefix(sizeof number);
        return true;
    }
    bool word(std::string& word) {
        std::uint32_t size = 0;
        if (!number(size) || rest_.size() < size) {
            return false;
        }
        word.assign(rest_.substr(0, size));
        rest_.remove_prefix(size);
        return true;
    }
    bool words(std::vector<std::string>& words, std::uint32_t count) {
        // Each word takes its length at least: a count beyond that is no message of ours.
        if (count > rest_.size() / sizeof(std::uint32_t)) {
            return false;
        }
        words.resize(count);
        return std::all_of(words.begin(), words.end(), [&](std::string& w) { return word(w); });
    }
    bool done() const { return rest_.empty(); }

  private:
    std::string_view rest_;
};

std::optional<RunRequest> decode(std::string_view bytes) {
    RunRequest request;
    Reader reader(bytes);
    std::uint32_t arguments = 0;
    std::uint32_t environment = 0;
    if (reader.number(arguments) && reader.number(environment) && reader.word(request.folder) &&
        reader.word(request.hints.list_folder) && reader.word(request.hints.swept_folder) &&
        reader.word(request.hints.no_kept_description) &&
        reader.word(request.hints.archive_entry) && reader.words(request.arguments, arguments) &&
        reader.words(request.environment, environment) && reader.done()) {
        return request;
    }
    return std::nullopt;
}

// The descriptors a request comes with: the run's output, the word of a setup that failed, and
// where its end is told; and a file that holds the request, for one longer than a message.
constexpr std::size_t kRequestFds = 3;
// The longest request sent as a message, well within a socket's buffer; a longer one (a huge
// environment) is sent as a file in memory, the message one byte.
constexpr std::size_t kLongestRequest = std::size_t{64} * 1024;

// The whole of the file at `fd` (a request too long for a message).
std::optional<std::string> whole_file(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_size < 0) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    if (pread_full(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        return std::nullopt;
    }
    return bytes;
}

void write_int(int fd, int value) {
    while (write(fd, &value, sizeof value) < 0 && errno == EINTR) {
    }
}

// The run itself, in the process just forked for it by the launcher `launcher`.
[[noreturn]] void become_run(const RunRequest& request, int to_here, int tell, pid_t launcher,
                             const std::vector<std::filesystem::path>& companion_folders,
                             const InProcessCompanions& in_process) {
    // Until its group is its own, the run is in velmor-area's, and a Ctrl-C may already wait for
    // it: ignoring a signal discards one that waits, so only then is each made default again.
    setpgid(0, 0);
    for (const int signal : kStopSignals) {
        std::signal(signal, SIG_IGN);
        std::signal(signal, SIG_DFL);
    }
    std::signal(SIGCHLD, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The run ends with the launcher, which ends with velmor-area: told by a signal when it
    // dies from now on, and ended at once when it is already gone (its parent is then another
    // process). Asked only now that the signal is neither ignored nor held back.
    if (prctl(PR_SET_PDEATHSIG, kParentGone) != 0 || getppid() != launcher) {
        _exit(127);
    }
    const int input = open("/dev/null", O_RDONLY);
    if (input >= 0 && dup2(input, STDIN_FILENO) >= 0 && dup2(to_here, STDOUT_FILENO) >= 0 &&
        dup2(to_here, STDERR_FILENO) >= 0 && chdir(request.folder.c_str()) == 0) {
        // The run holds nothing of the launcher's: not the other runs' ends, nor the word of a
        // setup that failed.
        close_descriptors_above_stderr();
        prctl(PR_SET_NAME, "velmor");
        const int status = run_velmor_program(request.arguments, Environment(request.environment),
                                              companion_folders, request.hints, in_process);
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(status);
    }
    // Nothing is left to tell it by should this fail too: the run's end says it did not start.
    write_int(tell, errno);
    _exit(127);
}

}  // namespace

RunLauncher::RunLauncher(std::vector<std::filesystem::path> companion_folders,
                         InProcessCompanions in_process)
    : companion_folders_(std::move(companion_folders)), in_process_(std::move(in_process)) {}

bool RunLauncher::begin() {
    if (tried_) {
        return static_cast<bool>(socket_);
    }
    tried_ = true;
    // The runs are the whole program, run in processes forked without exec: that is sound only
    // while the process they are forked from has this one thread, since a lock another thread
    // held at the fork (the allocator's, stdio's) would stay locked in the run for ever. The
    // launcher is forked from this one and makes no thread.
    require_one_thread("velmor-area", "a run");
    const pid_t area = getpid();
    struct Start {
        RunLauncher* launcher;
        pid_t area;
    } start{this, area};
    HelperProcess helper = start_helper(
        [](int socket, const sigset_t&, void* data) {
            const Start& start = *static_cast<const Start*>(data);
            start.launcher->serve(socket, start.area);
        },
        &start);
    if (helper.pid < 0) {
        error_ = errno;
        return false;
    }
    pid_ = helper.pid;
    socket_ = std::move(helper.socket);
    return true;
}

void RunLauncher::serve(int socket, pid_t area) {
    // Velmor-area's stop signals come to its whole process group: the runs end by themselves,
    // and the launcher with the last of them. It dies with velmor-area, and its runs with it.
    for (const int signal : kStopSignals) {
        std::signal(signal, SIG_IGN);
    }
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != area) {
        _exit(1);
    }
    // Output velmor-area had not yet written is not the launcher's, nor its runs', to write.
    __fpurge(stdout);
    __fpurge(stderr);
    socket = keep_only(socket);
    sigset_t children;
    sigemptyset(&children);
    sigaddset(&children, SIGCHLD);
    sigprocmask(SIG_SETMASK, &children, nullptr);
    const int ended = signalfd(-1, &children, SFD_CLOEXEC | SFD_NONBLOCK);
    if (ended < 0) {
        _exit(1);
    }
    const pid_t self = getpid();
    std::map<pid_t, UniqueFd> ends;  // where each run's end is told
    std::vector<char> buffer(kLongestRequest);
    bool open = true;
    while (open || !ends.empty()) {
        pollfd fds[2] = {{open ? socket : -1, POLLIN, 0}, {ended, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            _exit(1);
        }
        if (fds[1].revents != 0) {
            signalfd_siginfo info;
            while (read(ended, &info, sizeof info) > 0) {
            }
            int status = 0;
            pid_t pid = 0;
            while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
                if (const auto found = ends.find(pid); found != ends.end()) {
                    write_int(found->second.get(), status);
                    ends.erase(found);
                }
            }
        }
        if (fds[0].revents == 0) {
            continue;
        }
        Received received = receive_with_fds(socket, buffer);
        if (received.size <= 0) {
            open = false;  // velmor-area starts no more runs
            continue;
        }
        std::vector<UniqueFd>& fds_in = received.fds;
        // A request not as velmor-area sends them starts nothing: its end, closed unwritten,
        // says so.
        if (fds_in.size() != kRequestFds && fds_in.size() != kRequestFds + 1) {
            continue;
        }
        std::optional<RunRequest> request;
        if (fds_in.size() > kRequestFds) {
            if (const std::optional<std::string> bytes = whole_file(fds_in[kRequestFds].get())) {
                request = decode(*bytes);
            }
        } else if (!received.truncated) {
            request =
                decode(std::string_view(buffer.data(), static_cast<std::size_t>(received.size)));
        }
        if (!request) {
            write_int(fds_in[1].get(), EINVAL);
            continue;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            become_run(*request, fds_in[0].get(), fds_in[1].get(), self, companion_folders_,
                       in_process_);
        }
        if (pid < 0) {
            write_int(fds_in[1].get(), errno);
            continue;
        }
        ends.emplace(pid, std::move(fds_in[2]));
    }
    _exit(0);
}

SingleRun RunLauncher::start(const std::string& folder, const std::string& archive,
                             const std::vector<std::string>& environment, const RunHints& hints,
                             const std::vector<std::string>& options) {
    SingleRun run;
    RunRequest request;
    request.folder = folder;
    request.arguments = options;
    request.arguments.push_back(archive);
    request.arguments.emplace_back("/NP");
    request.environment = environment;
    request.hints = hints;
    UniqueFd from_run;
    UniqueFd to_here;
    // Says why the run could not be set up; closed unwritten by a setup that succeeds.
    UniqueFd why_not;
    UniqueFd tell;
    // Where the launcher tells the run's end.
    UniqueFd end_read;
    UniqueFd end_write;
    if (!open_pipe(from_run, to_here) || !open_pipe(why_not, tell) ||
        !open_pipe(end_read, end_write)) {
        run.start_error = errno;
        return run;
    }
    if (!begin()) {
        run.start_error = error_;
        return run;
    }
    std::string bytes = encode(request);
    std::vector<int> fds = {to_here.get(), tell.get(), end_write.get()};
    UniqueFd in_file;
    if (bytes.size() > kLongestRequest) {
        in_file.reset(memfd_create("velmor-run", MFD_CLOEXEC));
        if (!in_file || !pwrite_all(in_file.get(), bytes.data(), bytes.size(), 0)) {
            run.start_error = in_file ? errno : E2BIG;
            return run;
        }
        fds.push_back(in_file.get());
        bytes = "+";
    }
    errno = 0;
    if (!send_with_fds(socket_.get(), bytes, fds)) {
        run.start_error = errno != 0 ? errno : EPIPE;
        return run;
    }
    // Not waited for here: the run may not be given a processor for a while, and velmor-area
    // has the others to see to; a setup that failed is read at the run's end.
    run.started = true;
    run.start_failure = std::move(why_not);
    run.output = std::move(from_run);
    run.exit_watch = std::move(end_read);
    return run;
}

void RunLauncher::finish() {
    if (pid_ < 0) {
        return;
    }
    socket_.reset();
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

SingleRunEnd end_single(const SingleRun& run, RunOutput& output) {
    SingleRunEnd end;
    if (!run.started) {
        end.start_error = run.start_error;
        return end;
    }
    int status = 0;
    ssize_t told = 0;
    while ((told = read(run.exit_watch.get(), &status, sizeof status)) < 0 && errno == EINTR) {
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
    } else if (told != static_cast<ssize_t>(sizeof status)) {
        // The launcher is gone, or could not start it.
        end.start_error = ECHILD;
    }
    return end;
}

}  // namespace velmor
