// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmor::testing {

// A SAUCE record as ANSI editors write it: "SAUCE00", a title, author and group, the date, the
// file size, an ANSI character file of 80 columns, and the number of comment lines.
inline std::string sauce_record(std::uint32_t file_size, unsigned char comment_lines = 0) {
    std::string record = "SAUCE00";
    const auto field = [&](std::string text, std::size_t width) {
        text.resize(width, ' ');
        record += text;
    };
    field("Velmor Board", 35);
    field("sysop", 20);
    field("VLM", 20);
    record += "19940812";
    for (int i = 0; i < 4; ++i) {
        record.push_back(static_cast<char>((file_size >> (8 * i)) & 0xFFU));
    }
    record += std::string("\x01\x01\x50\x00\x19\x00\x00\x00\x00\x00", 10);  // ANSi, 80x25
    record.push_back(static_cast<char>(comment_lines));
    record.push_back('\x01');         // flags: iCE colours
    record += std::string(22, '\0');  // the font name, none
    return record;
}

// The COMNT block of these comment lines, each blank-padded to 64 characters.
inline std::string sauce_comments(const std::vector<std::string>& lines) {
    std::string block = "COMNT";
    for (std::string line : lines) {
        line.resize(64, ' ');
        block += line;
    }
    return block;
}

// `text` with a SAUCE tail: Ctrl-Z, the comments (if any) and the record that names its size.
inline std::string with_sauce(const std::string& text,
                              const std::vector<std::string>& comments = {}) {
    return text + "\x1A" + (comments.empty() ? "" : sauce_comments(comments)) +
           sauce_record(static_cast<std::uint32_t>(text.size()),
                        static_cast<unsigned char>(comments.size()));
}

}  // namespace velmor::testing
