#include "posix/locale_charset.h"

#include <langinfo.h>
#include <strings.h>

#include <clocale>
#include <cstdlib>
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

// The locale name in force for character types: the first of these that is set and not empty.
std::string_view locale_name_from_environment() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}

}  // namespace

bool locale_is_utf8() {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string previous = current != nullptr ? current : "C";
    if (std::setlocale(LC_CTYPE, "") == nullptr) {
        return locale_name_says_utf8(locale_name_from_environment());
    }
    const bool utf8 = names_utf8(nl_langinfo(CODESET));
    std::setlocale(LC_CTYPE, previous.c_str());
    return utf8;
}

}  // namespace velmor
