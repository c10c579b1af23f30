// SPDX-License-Identifier: MIT
#include "dos/screen_name.h"

#include "dos/cp437.h"
#include "dos/utf8.h"

namespace velmor {

std::string screen_name(std::string_view name, HostCharset charset) {
    if (charset != HostCharset::Utf8 || !is_utf8(name)) {
        return std::string(name);
    }
    std::string shown;
    shown.reserve(name.size());
    std::size_t at = 0;
    while (at < name.size()) {
        const char32_t cp = *next_utf8(name, at);
        if (cp < 0x80) {
            shown += static_cast<char>(cp);
        } else {
            shown += static_cast<char>(cp437_cell_for(cp).value_or(kNoFormStandIn));
        }
    }
    return shown;
}

}  // namespace velmor
