#pragma once

#include <string_view>

#include "textfile/open_files.h"

namespace velmor {

// A DOS text file open for writing, line by line. It stays in the run's open-file table until
// close() or the end of the run (see FileHandle); what was written stays either way.
class TextWriter : public FileHandle {
  public:
    // Opening for writing: creates the file, or empties it when it exists. Throws FileFailure.
    static TextWriter create(OpenFiles& files, std::string_view dos_name);
    // Opening for appending: creates a missing file; otherwise writing starts at the first
    // Ctrl-Z within the last 128 bytes, or at the end when there is none there. The file is never
    // shortened: bytes behind that Ctrl-Z that the new lines do not cover stay. Throws FileFailure.
    static TextWriter append(OpenFiles& files, std::string_view dos_name);

    // The text followed by CR LF. No Ctrl-Z is ever written. Throws FileFailure.
    void write_line(std::string_view text);

  private:
    using FileHandle::FileHandle;
};

}  // namespace velmor
