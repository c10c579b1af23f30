// SPDX-License-Identifier: MIT
#include "area/archive_result.h"

#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

namespace velmor {

namespace {

// Each field a length, a colon and its bytes.
void put_field(std::string& record, std::string_view field) {
    record += std::to_string(field.size());
    record += ':';
    record += field;
}

std::string size_field(const std::optional<std::uint64_t>& size) {
    return size ? std::to_string(*size) : std::string();
}

std::optional<std::uint64_t> size_from(std::string_view text) {
    std::uint64_t value = 0;
    if (text.empty() || std::from_chars(text.data(), text.data() + text.size(), value).ptr !=
                            text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string ArchiveResult::to_record() const {
    std::string record;
    put_field(record, std::to_string(static_cast<int>(kind)));
    put_field(record, reason);
    put_field(record, size_field(size_before));
    put_field(record, size_field(size_after));
    char seconds_text[32];
    std::snprintf(seconds_text, sizeof seconds_text, "%.6f", seconds);
    put_field(record, seconds_text);
    put_field(record, listing);
    return record;
}

std::optional<ArchiveResult> ArchiveResult::from_record(const std::string& record) {
    std::vector<std::string_view> fields;
    std::string_view rest = record;
    while (!rest.empty()) {
        std::size_t length = 0;
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), length);
        const auto used = static_cast<std::size_t>(end - rest.data());
        if (error != std::errc() || used >= rest.size() || rest[used] != ':' ||
            rest.size() - used - 1 < length) {
            return std::nullopt;
        }
        fields.push_back(rest.substr(used + 1, length));
        rest.remove_prefix(used + 1 + length);
    }
    if (fields.size() != 6 || fields[0].size() != 1 || fields[0][0] < '0' || fields[0][0] > '2') {
        return std::nullopt;
    }
    ArchiveResult result;
    result.kind = static_cast<Kind>(fields[0][0] - '0');
    result.reason = fields[1];
    result.size_before = size_from(fields[2]);
    result.size_after = size_from(fields[3]);
    result.seconds = std::strtod(std::string(fields[4]).c_str(), nullptr);
    result.listing = fields[5];
    return result;
}

}  // namespace velmor
