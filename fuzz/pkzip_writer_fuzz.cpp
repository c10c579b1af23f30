// SPDX-License-Identifier: MIT
// pkzip's own writing of an archive against libzip's: the same archive updated both ways (a
// FILE_ID.DIZ put in, a comment set) must end with the same exit status and the same bytes, or
// the same archive left as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "fuzz/fuzz_check.h"
#include "tools/pkzip/pkzip.h"

namespace {

std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_all(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A folder of its own for each way, made once; pkzip's lines go nowhere.
const std::filesystem::path& folder() {
    static const std::filesystem::path made = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "pkzip-fuzz-XXXXXX");
        FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        FUZZ_CHECK(null >= 0 && dup2(null, STDOUT_FILENO) >= 0);
        close(null);
        const int comment = open("/dev/null", O_RDONLY | O_CLOEXEC);
        FUZZ_CHECK(comment >= 0 && dup2(comment, STDIN_FILENO) >= 0);
        close(comment);
        return std::filesystem::path(pattern);
    }();
    // Gone with the fuzzer, unless a finding ends it.
    static const bool removed_at_exit = std::atexit([] {
                                            std::error_code ignored;
                                            std::filesystem::remove_all(made, ignored);
                                        }) == 0;
    static_cast<void>(removed_at_exit);
    return made;
}

// The archive after `writing`'s update in `where`, and the exit status.
std::pair<int, std::string> update(const std::string& archive, const char* where,
                                   velmor::PkzipWriting writing) {
    const std::filesystem::path at = folder() / where;
    std::filesystem::remove_all(at);
    std::filesystem::create_directory(at);
    write_all(at / "A.ZIP", archive);
    write_all(at / "FILE_ID.DIZ", "New description\r\n");
    // Every run the same date, so that both ways store the same one.
    const timespec times[2] = {{981173106, 0}, {981173106, 0}};
    utimensat(AT_FDCWD, (at / "FILE_ID.DIZ").c_str(), times, 0);
    std::filesystem::current_path(at);
    // -z with an empty standard input: the comment removed, so the end record is written too.
    // pkzip's warnings and errors go to a file of the folder, the fuzzer's own words stay.
    const int saved = dup(STDERR_FILENO);
    const int err = open((at / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(saved >= 0 && err >= 0 && dup2(err, STDERR_FILENO) >= 0);
    close(err);
    const int status = velmor::run_pkzip({"-z", "A.ZIP", "FILE_ID.DIZ"}, {}, writing);
    FUZZ_CHECK(dup2(saved, STDERR_FILENO) >= 0);
    close(saved);
    return {status, read_all(at / "A.ZIP")};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string archive(reinterpret_cast<const char*>(data), size);
    const auto own = update(archive, "own", velmor::PkzipWriting::Own);
    const auto libzip = update(archive, "libzip", velmor::PkzipWriting::LibzipOnly);
    FUZZ_CHECK(own.first == libzip.first);
    FUZZ_CHECK(own.second == libzip.second);
    return 0;
}
