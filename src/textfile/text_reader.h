// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "textfile/open_files.h"

namespace velmor {

// The longest line a text file may hold; a longer one is a FileFailure of kind LineTooLong.
inline constexpr std::size_t kMaxLineLength = 32767;

// A DOS text file open for reading, line by line. It stays in the run's open-file table until
// close() or the end of the run (see FileHandle).
class TextReader : public FileHandle {
  public:
    // Opens an existing file. Throws FileFailure.
    static TextReader open(OpenFiles& files, std::string_view dos_name);

    // True when no byte is left or the next byte is Ctrl-Z: nothing from a Ctrl-Z on is read.
    bool at_end();
    // One line, by read_text_line (textfile/text_lines.h): up to a CR or an LF (the line end of
    // Linux text), the other of the two directly after it belonging to the line end
    // (is_line_end_pair). NUL bytes are dropped. The line also ends before a Ctrl-Z and at the end
    // of the file.
    // Read only after at_end() said data is left; at the end it gives the empty text. Throws
    // FileFailure: LineTooLong over kMaxLineLength characters, or the kind of a read error.
    std::string read_line();

  private:
    using FileHandle::FileHandle;
};

// Opens the file for reading and closes it again at once: the DOS existence test. Throws
// FileFailure (FileNotFound when it is missing).
void test_file_exists(OpenFiles& files, std::string_view dos_name);

}  // namespace velmor
