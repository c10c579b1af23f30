// SPDX-License-Identifier: MIT
// Velmor's text reader on a real file: every line of it, as the phases read TAG.1, TAG.2,
// INSERT.LST and FILE_ID.DIZ.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dos/dos_text.h"
#include "dos/file_failure.h"
#include "fuzz/fuzz_check.h"
#include "textfile/open_files.h"
#include "textfile/text_reader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A folder of our own to hold the file, on tmpfs where there is one.
    std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    folder += "/velmor-fuzz-XXXXXX";
    FUZZ_CHECK(mkdtemp(folder.data()) != nullptr);
    FUZZ_CHECK(chdir(folder.c_str()) == 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmor;
    const int fd = open("T.TXT", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(write(fd, data, size) == static_cast<ssize_t>(size));
    close(fd);
    OpenFiles files;
    try {
        TextReader reader = TextReader::open(files, "t.txt");
        std::size_t lines = 0;
        std::string joined;
        while (!reader.at_end()) {
            const std::string line = reader.read_line();
            FUZZ_CHECK(line.size() <= kMaxLineLength);
            FUZZ_CHECK(line.find_first_of(std::string_view("\0\r\n\x1a", 4)) == std::string::npos);
            joined += line;
            // Every line takes at least one byte of the file.
            FUZZ_CHECK(++lines <= size);
        }
        // The lines are the text before the first Ctrl-Z, less its NUL bytes and line ends.
        std::string text;
        for (const char c : text_before_ctrl_z({reinterpret_cast<const char*>(data), size})) {
            if (c != '\0' && !is_line_end(c)) {
                text += c;
            }
        }
        FUZZ_CHECK(joined == text);
        reader.close();
    } catch (const FileFailure& failure) {
        FUZZ_CHECK(failure.kind() == FileError::LineTooLong);
    }
    return 0;
}
