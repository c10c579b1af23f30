#pragma once

#include <stdexcept>
#include <string>

namespace velmor {

// The kinds a failed file operation reports, as DOS named them.
enum class FileError {
    FileNotFound,
    PathNotFound,
    BadFileName,
    AccessDenied,
    AlreadyOpen,
    TooManyFiles,
    DiskFull,
    Locked,       // another program holds the file locked
    LineTooLong,  // a text line longer than a line may be (32,767 characters)
    IoError,      // anything the host reports that DOS had no better word for
};

// A failed file operation. Thrown by the file layer; the run driver routes it.
class FileFailure : public std::runtime_error {
  public:
    FileFailure(FileError kind, std::string name);
    FileError kind() const { return kind_; }
    // The name as the system gave it (DOS form), for messages.
    const std::string& name() const { return name_; }

  private:
    FileError kind_;
    std::string name_;
};

// The host's errno after an open, create, read, write or delete, as a DOS failure kind.
FileError file_error_from_errno(int err);

// The words a failure report uses for each kind ("File not found", "Disk full", ...).
const char* file_error_words(FileError kind);

}  // namespace velmor
