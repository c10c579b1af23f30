// SPDX-License-Identifier: MIT
#include "area/single_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace velmor {
namespace {

// A status line as a run writes it into its pipe: the bullet in UTF-8, a blank, the text.
std::string status(const std::string& text) {
    return "\xE2\x96\xA0 " + text;
}

// What a run's output tells of its end: its last status line, else its last line that is not
// blank, however its bytes came in.
TEST(RunOutput, KeepsTheLastStatusLineElseTheLastLine) {
    const std::string very_long(5000, 'x');
    const struct {
        const char* what;
        std::vector<std::string> reads;
        std::string reason;
    } rows[] = {
        {"nothing", {}, ""},
        {"the last status line",
         {status("Checking existance of TAG.1") + "\n" + status("TAG.1 doesn't exist!") + "\n"},
         "TAG.1 doesn't exist!"},
        {"lines after it",
         {status("File not found: UP.ZIP") + "\nC:\\>\n  \n\n"},
         "File not found: UP.ZIP"},
        {"no status line", {"velmor: out of memory\n\nbye\n   \n"}, "bye"},
        {"CR LF line ends", {status("Done") + "\r\n" + "after\r\n"}, "Done"},
        {"no line end at its end", {"first\n" + status("Last words")}, "Last words"},
        {"in pieces", {"\xE2\x96", "\xA0 Tw", "o halves\r", "\nrest"}, "Two halves"},
        {"a bullet without its blank",
         {status("Real") + "\n\xE2\x96\xA0"
                           "Fake\n"},
         "Real"},
        {"a bullet not at the start", {" " + status("Indented") + "\n"}, " " + status("Indented")},
        {"a line over 4096 bytes", {status(very_long) + "\n"}, very_long.substr(0, 4096 - 4)},
        {"a status line longer than a row, whole",
         {status(std::string(120, 'y')) + "\n"},
         std::string(120, 'y')},
    };
    for (const auto& row : rows) {
        RunOutput output;
        for (const std::string& read : row.reads) {
            output.take(read);
        }
        EXPECT_EQ(output.reason(), row.reason) << row.what;
    }
}

// A run is the whole program in a process forked without exec: from a velmor-area with a second
// thread it is never started, and velmor-area says why as it ends.
TEST(SingleRunDeathTest, IsNeverForkedFromTwoThreads) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::thread waiting([] { std::this_thread::sleep_for(std::chrono::seconds(5)); });
            waiting.detach();
            RunLauncher launcher({}, {});
            launcher.start(".", "A.ZIP", {}, RunHints{});
        },
        "2 threads where a run may be forked only from one");
}

}  // namespace
}  // namespace velmor
