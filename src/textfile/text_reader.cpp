// SPDX-License-Identifier: MIT
#include "textfile/text_reader.h"

#include "dos/dos_text.h"
#include "dos/file_failure.h"
#include "textfile/text_lines.h"

namespace velmor {

// Reads a file of the open-file table line by line: at_end() looks at the next byte without taking
// it, and read_line() turns the false of read_text_line into a FileFailure.
TextReader TextReader::open(OpenFiles& files, std::string_view dos_name) {
    return {files, files.open(dos_name, FileAccess::Read)};
}

bool TextReader::at_end() {
    const int next = file().peek();
    return next < 0 || next == kCtrlZ;
}

std::string TextReader::read_line() {
    OpenFile& in = file();
    std::string line;
    if (!read_text_line(in, line, kMaxLineLength)) {
        // The character that did not fit has been taken from the file by now.
        throw FileFailure(FileError::LineTooLong, in.name());
    }
    return line;
}

void test_file_exists(OpenFiles& files, std::string_view dos_name) {
    files.close(files.open(dos_name, FileAccess::Read));
}

}  // namespace velmor
