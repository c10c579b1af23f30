// SPDX-License-Identifier: MIT
#include "posix/environment.h"

#include "posix/process_spawn.h"
#include "posix/time_zone.h"

// Takes a copy of the process's environment, leaving out entries that is_settled_time_zone picks
// out, and answers lookups from that copy, not from environ.
extern char** environ;

namespace velmor {

Environment Environment::of_process() {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (!is_settled_time_zone(*entry)) {
            entries.emplace_back(*entry);
        }
    }
    return entries;
}

std::optional<std::string_view> Environment::value(std::string_view name) const {
    for (const std::string& entry : entries_) {
        const std::string_view text = entry;
        // The size test keeps text[name.size()] in range; for "TZ", "TZDIR=x" fails at its third
        // byte, while "TZ=" gives an empty value.
        if (text.size() > name.size() && text.starts_with(name) && text[name.size()] == '=') {
            return text.substr(name.size() + 1);
        }
    }
    return std::nullopt;
}

std::vector<char*> Environment::for_program() const {
    return program_strings(entries_);
}

}  // namespace velmor
