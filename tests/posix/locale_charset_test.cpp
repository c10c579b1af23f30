#include "posix/locale_charset.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

namespace velmor {
namespace {

// Sets the locale variables for the test and puts them back after it.
class LocaleVariables {
  public:
    LocaleVariables() {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved_.emplace_back(value != nullptr ? std::optional<std::string>(value)
                                                 : std::nullopt);
            unsetenv(name);
        }
    }
    ~LocaleVariables() {
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i]) {
                setenv(kNames[i], saved_[i]->c_str(), 1);
            } else {
                unsetenv(kNames[i]);
            }
        }
    }
    LocaleVariables(const LocaleVariables&) = delete;
    LocaleVariables& operator=(const LocaleVariables&) = delete;

  private:
    static constexpr const char* kNames[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::vector<std::optional<std::string>> saved_;
};

TEST(LocaleCharset, TheLocaleInForceSaysWhetherItIsUtf8) {
    const struct {
        const char* variable;
        const char* value;
        bool utf8;
    } cases[] = {
        {"LC_ALL", "C.UTF-8", true},
        {"LANG", "C.UTF-8", true},
        {"LC_CTYPE", "C.utf8", true},
        {"LC_ALL", "C", false},
        {"LANG", "POSIX", false},
        // Not installed here: the name says it.
        {"LANG", "xx_YY.UTF-8", true},
        {"LANG", "xx_YY.utf8@euro", true},
        {"LANG", "xx_YY.ISO-8859-1", false},
        {"LANG", "xx_YY", false},
    };
    for (const auto& c : cases) {
        const LocaleVariables scope;
        setenv(c.variable, c.value, 1);
        EXPECT_EQ(locale_is_utf8(), c.utf8) << c.variable << "=" << c.value;
        EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C") << "the process's locale stays";
    }
    const LocaleVariables scope;
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C", 1);
    EXPECT_FALSE(locale_is_utf8()) << "LC_ALL goes before LANG";
}

}  // namespace
}  // namespace velmor
