// SPDX-License-Identifier: MIT
#include "posix/locale_charset.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace velmor {
namespace {

TEST(LocaleCharset, TheLocaleInForceSaysWhetherItIsUtf8) {
    const struct {
        Environment environment;
        bool utf8;
    } cases[] = {
        {{{"LC_ALL=C.UTF-8"}}, true},
        {{{"LANG=C.UTF-8"}}, true},
        {{{"LC_CTYPE=C.utf8"}}, true},
        {{{"LC_ALL=C"}}, false},
        {{{"LANG=POSIX"}}, false},
        {{{}}, false},
        // Not installed here: the name says it.
        {{{"LANG=xx_YY.UTF-8"}}, true},
        {{{"LANG=xx_YY.utf8@euro"}}, true},
        {{{"LANG=xx_YY.ISO-8859-1"}}, false},
        {{{"LANG=xx_YY"}}, false},
        // The first of LC_ALL, LC_CTYPE and LANG that is set and not empty counts.
        {{{"LANG=C.UTF-8", "LC_ALL=C"}}, false},
        {{{"LC_ALL=", "LC_CTYPE=C", "LANG=C.UTF-8"}}, false},
        {{{"LC_ALL=", "LANG=C.UTF-8"}}, true},
    };
    for (const auto& c : cases) {
        const std::string shown =
            c.environment.entries().empty() ? "(none)" : c.environment.entries().front();
        EXPECT_EQ(locale_is_utf8(c.environment), c.utf8) << shown;
        EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C") << "the process's locale stays";
    }
}

}  // namespace
}  // namespace velmor
