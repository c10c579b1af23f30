// SPDX-License-Identifier: MIT
#include "textfile/text_lines.h"

#include <limits>

namespace velmor {

namespace {

// Feeds read_text_line from a text in memory; text_lines calls it once for each line until the
// text or its first Ctrl-Z is reached, so an empty text gives no lines.
class StringBytes {
  public:
    explicit StringBytes(std::string_view text) : text_(text) {}
    // Through unsigned char, so a byte 0xFF reads as 255 and not as the -1 that means the end.
    int peek() const { return at_ < text_.size() ? static_cast<unsigned char>(text_[at_]) : -1; }
    void advance() { ++at_; }

  private:
    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

std::vector<std::string> text_lines(std::string_view text) {
    std::vector<std::string> lines;
    StringBytes in(text);
    std::string line;
    while (in.peek() >= 0 && in.peek() != kCtrlZ) {
        read_text_line(in, line, std::numeric_limits<std::size_t>::max());
        lines.push_back(line);
    }
    return lines;
}

}  // namespace velmor
