// SPDX-License-Identifier: MIT
#include "posix/locale_charset.h"

#include <langinfo.h>
#include <strings.h>

#include <clocale>
#include <optional>
#include <string>
#include <string_view>

namespace velmor {

namespace {

bool names_utf8(std::string_view codeset) {
    const auto is = [codeset](std::string_view word) {
        return codeset.size() == word.size() &&
               strncasecmp(codeset.data(), word.data(), word.size()) == 0;
    };
    return is("UTF-8") || is("UTF8");
}

// The character set a locale name carries after its dot ("en_US.UTF-8@euro" has UTF-8).
bool locale_name_says_utf8(std::string_view name) {
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    const std::string_view codeset = name.substr(dot + 1, name.find('@', dot) - dot - 1);
    return names_utf8(codeset);
}

// The locale name in force for character types: the first of these that is set and not empty,
// as the C library picks it; "C" when none is.
std::string locale_name_from(const Environment& environment) {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const std::optional<std::string_view> value = environment.value(variable);
        if (value && !value->empty()) {
            return std::string(*value);
        }
    }
    return "C";
}

}  // namespace

bool locale_is_utf8(const Environment& environment) {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string previous = current != nullptr ? current : "C";
    const std::string name = locale_name_from(environment);
    if (std::setlocale(LC_CTYPE, name.c_str()) == nullptr) {
        return locale_name_says_utf8(name);
    }
    const bool utf8 = names_utf8(nl_langinfo(CODESET));
    std::setlocale(LC_CTYPE, previous.c_str());
    return utf8;
}

}  // namespace velmor
