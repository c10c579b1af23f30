// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmor {

// The process's environment as it was read once at start: its "NAME=value" entries in order.
// Everything that needs a variable asks this, and a program started from the run is handed it
// whole, as it is.
class Environment {
  public:
    Environment() = default;
    // An environment of these entries; a list of entries stands for one.
    Environment(std::vector<std::string> entries) : entries_(std::move(entries)) {}

    // The environment of this process as it was given, read now (the TZ settle_time_zone adds
    // is none of it).
    static Environment of_process();

    // The value of the first entry that begins with exactly `name` and "=" (names are compared
    // byte for byte); nothing when there is none. An entry without "=" has no value.
    std::optional<std::string_view> value(std::string_view name) const;

    // The entries in the form a program is started with: pointers to them, ended by a null
    // pointer, valid while this environment lives unchanged.
    std::vector<char*> for_program() const;

    const std::vector<std::string>& entries() const { return entries_; }

  private:
    std::vector<std::string> entries_;
};

}  // namespace velmor
