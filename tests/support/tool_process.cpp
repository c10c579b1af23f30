// SPDX-License-Identifier: MIT
#include "support/tool_process.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace velmor::testing {

namespace {

// Runs a program as a child process, with its output sent to temporary files, and reports how it
// ended and what it wrote. The constructor forks: the parent returns at once, while the child
// applies the options and replaces itself with the program. The raw wait status is stored once the
// child has been reaped, and polling, waiting and destruction check it first, so that a process id
// already given back to the system is not waited for or killed. The output files last until the
// Process object is destroyed.
std::filesystem::path output_file(const char* what) {
    std::string templ =
        (std::filesystem::temp_directory_path() / (std::string("velmor-tool-") + what + "-XXXXXX"))
            .string();
    const int fd = mkstemp(templ.data());
    if (fd < 0) {
        throw std::runtime_error("mkstemp failed");
    }
    // mkstemp has created the file and so reserved its name; the child opens it again by path.
    close(fd);
    return templ;
}

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// For the forked child only: _exit skips the exit handlers and stdio buffers copied from the
// parent, which would otherwise run or be flushed twice. 127 is also what a shell gives for a
// command it cannot find.
[[noreturn]] void child_fail(const char* what) {
    const std::string text = std::string("cannot start: ") + what + "\n";
    (void)!write(2, text.data(), text.size());
    _exit(127);
}

}  // namespace

Process::Process(const std::vector<std::string>& argv, const ProcessOptions& options)
    : out_path_(output_file("out")), err_path_(output_file("err")) {
    // execv wants writable char pointers, so they point into this copy, which must not change
    // afterwards. Building the array before the fork spares the child that allocation.
    std::vector<std::string> args = argv;
    std::vector<char*> raw;
    raw.reserve(args.size() + 1);
    for (std::string& arg : args) {
        raw.push_back(arg.data());
    }
    raw.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ > 0) {
        return;
    }
    // The child: only simple calls from here on.
    setenv("TZ", "UTC", 1);
    // Applied after TZ is set, so an entry for TZ can replace or unset it.
    for (const auto& [name, value] : options.env) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    if (!options.folder.empty() && chdir(options.folder.c_str()) != 0) {
        child_fail("chdir");
    }
    // Opened after chdir, so a relative stdin_file is looked up in options.folder.
    const int in = open(options.stdin_file ? options.stdin_file->c_str() : "/dev/null", O_RDONLY);
    // Both output files are opened before the change of user, because mkstemp lets only their
    // owner open them.
    const int out = open(out_path_.c_str(), O_WRONLY | O_TRUNC);
    const int err = open(err_path_.c_str(), O_WRONLY | O_TRUNC);
    if (in < 0 || out < 0 || err < 0) {
        child_fail("redirection");
    }
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (options.file_size_limit) {
        // Soft and hard limit are the same, so an unprivileged program cannot raise it. The limit
        // counts for the redirected output too.
        const struct rlimit limit = {static_cast<rlim_t>(*options.file_size_limit),
                                     static_cast<rlim_t>(*options.file_size_limit)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The order matters: once setuid has given up root, the groups can no longer be changed.
    if (options.user &&
        (setgroups(0, nullptr) != 0 || setgid(*options.user) != 0 || setuid(*options.user) != 0)) {
        child_fail("setuid");
    }
    // An ignored signal stays ignored across exec, so the default is put back in case the test
    // process ignores SIGPIPE.
    signal(SIGPIPE, SIG_DFL);
    if (options.before_exec) {
        options.before_exec();
    }
    // execv does not search PATH, so argv must start with a usable path to the program. It returns
    // only on failure.
    execv(raw[0], raw.data());
    child_fail(raw[0]);
}

Process::~Process() {
    // A child not yet reaped is killed and then waited for, so that neither a running program nor
    // a zombie outlives the object.
    if (!status_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    std::error_code ignored;
    std::filesystem::remove(out_path_, ignored);
    std::filesystem::remove(err_path_, ignored);
}

bool Process::running() {
    if (status_) {
        return false;
    }
    int status = 0;
    // WNOHANG makes waitpid return 0 at once while the child runs. When it reaps the child, the
    // status must be kept, as the system gives it only once.
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
        status_ = status;
        return false;
    }
    return true;
}

ProcessResult Process::wait() {
    if (!status_) {
        int status = 0;
        // A signal caught by the test process can interrupt the wait, which is then started again.
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        status_ = status;
    }
    ProcessResult result;
    result.pid = pid_;
    // An exit with 3 gives exit_code 3 and signal 0; a death by SIGKILL leaves exit_code at -1 and
    // gives signal 9.
    if (WIFEXITED(*status_)) {
        result.exit_code = WEXITSTATUS(*status_);
    } else if (WIFSIGNALED(*status_)) {
        result.signal = WTERMSIG(*status_);
    }
    result.out = slurp(out_path_);
    result.err = slurp(err_path_);
    return result;
}

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options) {
    Process process(argv, options);
    return process.wait();
}

pid_t ended_process() {
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(0);
    }
    // Until it is reaped, the ended child is a zombie and its id still counts as in use.
    waitpid(pid, nullptr, 0);
    return pid;
}

// "a\r\n\nb" gives "a", "" and "b". A final line end adds no empty line, and an empty text gives
// no lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t stop = text.find('\n', start);
        if (stop == std::string::npos) {
            stop = text.size();
        }
        std::string line = text.substr(start, stop - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        start = stop + 1;
    }
    return lines;
}

}  // namespace velmor::testing
