// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_text.h"

namespace velmor {

// One line of DOS text from `in`, anything with peek() (the next byte, or -1 when none is left)
// and advance() (takes it): up to a CR or an LF (the line end of Linux text), the other of the two
// directly after it belonging to the line end (is_line_end_pair). NUL bytes are dropped. The line
// also ends before a Ctrl-Z and where the bytes end. False when it holds more than `max_length`
// characters: `line` then holds the first `max_length` of them.
template <typename ByteSource>
bool read_text_line(ByteSource& in, std::string& line, std::size_t max_length) {
    line.clear();
    for (int c = in.peek(); c >= 0 && c != kCtrlZ; c = in.peek()) {
        in.advance();
        if (is_line_end(static_cast<char>(c))) {
            const int next = in.peek();
            if (next >= 0 && is_line_end_pair(static_cast<char>(c), static_cast<char>(next))) {
                in.advance();
            }
            return true;
        }
        if (c == 0) {
            continue;
        }
        if (line.size() == max_length) {
            return false;
        }
        line.push_back(static_cast<char>(c));
    }
    return true;
}

// The lines of a text held in memory, read as a text file is read (up to its first Ctrl-Z, by
// read_text_line), lines of any length.
std::vector<std::string> text_lines(std::string_view text);

}  // namespace velmor
