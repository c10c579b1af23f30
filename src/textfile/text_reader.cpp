#include "textfile/text_reader.h"

#include "dos/dos_text.h"
#include "dos/file_failure.h"

namespace velmor {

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
    for (int c = in.peek(); c >= 0 && c != kCtrlZ; c = in.peek()) {
        in.advance();
        if (is_line_end(static_cast<char>(c))) {
            const int next = in.peek();
            if (next >= 0 && is_line_end_pair(static_cast<char>(c), static_cast<char>(next))) {
                in.advance();
            }
            return line;
        }
        if (c == 0) {
            continue;
        }
        if (line.size() == kMaxLineLength) {
            throw FileFailure(FileError::LineTooLong, in.name());
        }
        line.push_back(static_cast<char>(c));
    }
    return line;
}

void test_file_exists(OpenFiles& files, std::string_view dos_name) {
    files.close(files.open(dos_name, FileAccess::Read));
}

}  // namespace velmor
