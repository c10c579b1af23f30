// SPDX-License-Identifier: MIT
#include "posix/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace velmor {
namespace {

// Checks an environment held as a list of entries: looked up by name, handed to a program as a
// null-terminated pointer array, and captured from the running process. Lookup passes over an
// entry without an equals sign, while the hand-over keeps it, duplicates and order included. The
// process test sets a real variable and removes it right after the capture.
TEST(Environment, AValueIsTheFirstEntryBeginningWithExactlyTheNameAndEquals) {
    const Environment environment({"COMSPECX=/bin/a", "comspec=/bin/b", "COMSPEC", "COMSPEC=/bin/c",
                                   "COMSPEC=/bin/d", "PATH=", "=odd"});
    EXPECT_EQ(environment.value("COMSPEC"), "/bin/c");
    EXPECT_EQ(environment.value("PATH"), "") << "set, and empty";
    EXPECT_EQ(environment.value("TERM"), std::nullopt);
    EXPECT_EQ(environment.value("COMSPECX"), "/bin/a");
    EXPECT_EQ(Environment().value("PATH"), std::nullopt);
}

TEST(Environment, AProgramGetsEveryEntryAsItIsInItsOrder) {
    const std::vector<std::string> entries{"B=2", "A=1", "NO_VALUE", "B=3", "=odd"};
    const Environment environment(entries);
    const std::vector<char*> given = environment.for_program();
    // One more than the entries, for the null that ends the array.
    ASSERT_EQ(given.size(), entries.size() + 1);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_STREQ(given[i], entries[i].c_str());
    }
    EXPECT_EQ(given.back(), nullptr);
    EXPECT_EQ(Environment().for_program(), std::vector<char*>{nullptr});
}

TEST(Environment, OfTheProcessHoldsWhatTheProcessWasGiven) {
    ASSERT_EQ(setenv("VELMOR_ENVIRONMENT_TEST", "a=b c", 1), 0);
    const Environment environment = Environment::of_process();
    // Removed before the lookup, so the value can only come from what of_process() captured.
    unsetenv("VELMOR_ENVIRONMENT_TEST");
    EXPECT_EQ(environment.value("VELMOR_ENVIRONMENT_TEST"), "a=b c");
    const char* path = std::getenv("PATH");
    EXPECT_EQ(environment.value("PATH"),
              path != nullptr ? std::optional<std::string_view>(path) : std::nullopt);
}

}  // namespace
}  // namespace velmor
