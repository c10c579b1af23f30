// SPDX-License-Identifier: MIT
#include "common/description_size.h"

#include <string>

#include "common/host.h"
#include "common/run_files.h"
#include "common/status_line.h"

namespace velmor {

void print_description_too_large(const Host& host, const RunState& state, std::uint64_t size,
                                 std::string_view name) {
    print_ending_line(host.console, " " + host.screen_name(name) + " is over 1 MiB (" +
                                        std::to_string(size) + " bytes); " +
                                        host.screen_name(state.archive_name) + " was not changed");
}

}  // namespace velmor
