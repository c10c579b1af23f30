#include "posix/environment.h"

extern char** environ;

namespace velmor {

Environment Environment::of_process() {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        entries.emplace_back(*entry);
    }
    return entries;
}

std::optional<std::string_view> Environment::value(std::string_view name) const {
    for (const std::string& entry : entries_) {
        const std::string_view text = entry;
        if (text.size() > name.size() && text.starts_with(name) && text[name.size()] == '=') {
            return text.substr(name.size() + 1);
        }
    }
    return std::nullopt;
}

std::vector<char*> Environment::for_program() const {
    std::vector<char*> pointers;
    pointers.reserve(entries_.size() + 1);
    for (const std::string& entry : entries_) {
        // The strings are only read: the pointers are not const because execve's are not.
        pointers.push_back(const_cast<char*>(entry.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace velmor
