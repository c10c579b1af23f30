// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmor::testing {

// A ZIP archive's members (name and bytes, in their order) and comment, as a test writes or
// reads them.
struct ZipContents {
    std::vector<std::pair<std::string, std::string>> members;
    std::string comment;
    bool operator==(const ZipContents&) const = default;
};

// Writes a new archive holding `contents` at `path`, over any file there; members are taken as
// they are, two of one name included.
void write_zip(const std::filesystem::path& path, const ZipContents& contents);

// What the archive at `path` holds; nothing when it is missing or no archive.
std::optional<ZipContents> read_zip(const std::filesystem::path& path);

// Does to the archive what the companion archiver does with one of the system's PKZIP command
// lines (read by the built-in interpreter's rules, names by the DOS rules): each file named, and
// each file named in an @LIST (one a line), goes in under its file name in upper case, replacing
// a member of that name in any case; -z takes the comment from the file after `<`, up to its
// first Ctrl-Z; a missing archive is created. Like the archiver it changes nothing when the
// archive is read-only or no archive, or the comment is longer than 65,535 bytes. Returns
// whether it changed the archive.
bool act_as_archiver(const std::string& line);

// Does what the companion extractor does with the system's PKUNZIP line: the member named
// FILE_ID.DIZ in any case, written to the current folder under its name in the archive. Nothing
// when the archive is no archive or holds none. Returns whether it wrote one.
bool act_as_extractor(const std::string& line);

}  // namespace velmor::testing
