// SPDX-License-Identifier: MIT
#include "finish/tag_block.h"

#include <algorithm>

#include "textfile/text_lines.h"
#include "textfile/text_reader.h"

namespace velmor {

std::vector<std::string> read_tag_block(OpenFiles& files, std::string_view tag1) {
    TextReader tags = TextReader::open(files, tag1);
    std::vector<std::string> block;
    while (!tags.at_end()) {
        block.emplace_back(tag_line(tags.read_line()));
    }
    tags.close();
    return block;
}

bool holds_tag_block(std::string_view description, const std::vector<std::string>& tag_lines) {
    if (tag_lines.empty()) {
        return false;
    }
    const std::vector<std::string> lines = text_lines(description);
    return std::search(lines.begin(), lines.end(), tag_lines.begin(), tag_lines.end()) !=
           lines.end();
}

}  // namespace velmor
