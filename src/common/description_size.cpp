#include "common/description_size.h"

#include <string>

#include "common/status_line.h"

namespace velmor {

void print_description_too_large(Console& console, const RunState& state, std::uint64_t size) {
    print_bullet_line(console, " FILE_ID.DIZ is over 1 MiB (" + std::to_string(size) + " bytes); " +
                                   state.archive_name + " was not changed");
}

}  // namespace velmor
