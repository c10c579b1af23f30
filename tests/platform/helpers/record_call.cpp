// SPDX-License-Identifier: MIT
// A stand-in program for the command runner's tests: appends one record of how it was called to
// the file named by VELMOR_RECORD_TO.
//
//   call
//   exec <the path it was started by>
//   argc <n>
//   <length>\n<argument>\n      (n times, argv[0] first)
//   sigint <default|ignored|caught>
//   sigquit <default|ignored|caught>
//   blocked <number of signals blocked>
//   stdin <length>\n<bytes>\n    (only with VELMOR_RECORD_STDIN set)
//   end
//
// VELMOR_RECORD_INTERRUPT_PARENT set: sends SIGINT and SIGQUIT to its parent first.
// VELMOR_RECORD_PRINT set: writes its value to standard output.

#include <sys/auxv.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

namespace {

const char* disposition(int signal_number) {
    struct sigaction current {};
    sigaction(signal_number, nullptr, &current);
    if (current.sa_handler == SIG_DFL) {
        return "default";
    }
    return current.sa_handler == SIG_IGN ? "ignored" : "caught";
}

int blocked_count() {
    sigset_t mask;
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    int count = 0;
    for (int s = 1; s < NSIG; ++s) {
        count += sigismember(&mask, s) == 1 ? 1 : 0;
    }
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("VELMOR_RECORD_INTERRUPT_PARENT") != nullptr) {
        kill(getppid(), SIGINT);
        kill(getppid(), SIGQUIT);
    }
    if (const char* text = std::getenv("VELMOR_RECORD_PRINT")) {
        std::fputs(text, stdout);
        std::fflush(stdout);
    }
    const char* record_to = std::getenv("VELMOR_RECORD_TO");
    if (record_to == nullptr) {
        return 0;
    }
    std::string record = "call\n";
    const auto* exec_name = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    record += std::string("exec ") + (exec_name != nullptr ? exec_name : "?") + "\n";
    record += "argc " + std::to_string(argc) + "\n";
    for (int i = 0; i < argc; ++i) {
        record += std::to_string(std::strlen(argv[i])) + "\n" + argv[i] + "\n";
    }
    record += std::string("sigint ") + disposition(SIGINT) + "\n";
    record += std::string("sigquit ") + disposition(SIGQUIT) + "\n";
    record += "blocked " + std::to_string(blocked_count()) + "\n";
    if (std::getenv("VELMOR_RECORD_STDIN") != nullptr) {
        const std::string input{std::istreambuf_iterator<char>(std::cin),
                                std::istreambuf_iterator<char>()};
        record += "stdin " + std::to_string(input.size()) + "\n" + input + "\n";
    }
    record += "end\n";
    FILE* out = std::fopen(record_to, "ab");
    if (out == nullptr) {
        return 1;
    }
    std::fwrite(record.data(), 1, record.size(), out);
    std::fclose(out);
    return 0;
}
