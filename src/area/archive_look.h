// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "dos/screen_name.h"
#include "platform/today.h"

namespace velmor {

// What velmor-area reads of an archive in its folder (the current folder) without changing it.

// The bytes of the archive's one FILE_ID.DIZ (its name in any case); nothing when it has none,
// more than one, one larger than any description may be, or cannot be read.
std::optional<std::string> archive_description(const std::string& archive);

// Whether the archive is prepared as a single run with the configuration folder `config_dir`
// (as the run's RunState holds it) would leave it: its description holds the tag block of TAG.1,
// its comment is that of COMMENT.TXT when there is one, every file of INSERT.LST is a member when
// there is one, and no kept description NAME.DIZ waits beside it. Anything that cannot be read
// counts as not prepared; the run then says why.
bool already_prepared(const std::string& archive, const std::string& config_dir);

// The archive's entry of the listing, CR LF after each row: its name in upper case as the screen
// shows it, its size, `date`, and its description.
std::string listing_entry(const std::string& archive, std::uint64_t size, const Date& date,
                          const std::string& description, HostCharset charset);

}  // namespace velmor
