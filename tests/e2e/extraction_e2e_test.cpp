// The description extraction on the real velmor binary in a pseudo-terminal, with a stand-in
// extractor that the built-in interpreter finds on PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/pty_terminal.h"

namespace velmor::testing {
namespace {

using namespace std::chrono_literals;

using namespace ansi;

// An "archive" is a text file here; its lines "DIZ <text>" are its description. The stand-in
// logs each call to $EXTRACTOR_LOG, prints what it does, and with $EXTRACTOR_GO set waits for
// that file before it ends, so the screen can be read while it runs.
constexpr const char* kStandInExtractor = R"(#!/bin/sh
printf '%s\n' "$*" >>"$EXTRACTOR_LOG"
echo "Stand-in extractor: $*"
if grep -q '^DIZ ' "$1" 2>/dev/null; then
    sed -n 's/^DIZ //p' "$1" >"$2"
    echo "  inflating: $2"
else
    echo "  no $2 in $1"
fi
if [ -n "$EXTRACTOR_GO" ]; then
    n=0
    while [ ! -e "$EXTRACTOR_GO" ] && [ $n -lt 400 ]; do sleep 0.05; n=$((n + 1)); done
fi
)";

// The row that shows `text` as a status line (grey square, blank, white text), or 0.
int status_row(const PtyTerminal& t, const std::string& text) {
    const int r = row_with(t, text);
    if (r == 0 || t.row(r) != "■ " + text) {
        ADD_FAILURE() << "no status line \"" << text << "\"\n" << t.dump();
        return 0;
    }
    EXPECT_EQ(t.fg(r, 1), kGrey);
    EXPECT_EQ(t.fg(r, 3), kWhite);
    return r;
}

// A work folder to run in, a configuration folder, and a copy of velmor in a folder of its own,
// so that no companion command beside the real binary takes the stand-in's place.
class Extraction : public ::testing::Test {
  protected:
    Extraction() {
        std::filesystem::create_directories(tools_.file("bin"));
        std::filesystem::create_directories(tools_.file("path"));
        std::filesystem::create_directories(tools_.file("config"));
        std::filesystem::copy_file(binary_dir() + "/velmor", velmor());
        tools_.write("config/TAG.1", "Tag line one\r\n");
        tools_.write("config/TAG.2", "Stand-by description\r\n");
        tools_.write("config/COMMENT.TXT", "A comment\r\n");
    }

    void install_extractor() {
        const std::string path = tools_.file("path/pkunzip");
        tools_.write("path/pkunzip", kStandInExtractor);
        ::chmod(path.c_str(), 0755);
    }

    std::string velmor() const { return tools_.file("bin/velmor"); }
    std::string log() const { return tools_.file("extractor.log"); }
    std::string go() const { return tools_.file("go"); }

    PtyTerminal::Options options(std::vector<std::string> argv, bool wait_for_go = false) const {
        std::vector<std::string> env = {"PATH=" + tools_.file("path") + ":/usr/bin:/bin",
                                        "VELMOR=" + tools_.file("config"), "EXTRACTOR_LOG=" + log(),
                                        "-COMSPEC"};
        env.push_back(wait_for_go ? "EXTRACTOR_GO=" + go() : "-EXTRACTOR_GO");
        return {.argv = std::move(argv), .cwd = work_.path(), .env = env};
    }
    // Plain lines in the terminal: nothing is cleared, so every line stays in its order.
    PtyTerminal::Options plain_options(const std::vector<std::string>& arguments) const {
        std::vector<std::string> argv = {"/usr/bin/env", "TERM=dumb", velmor()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return options(argv);
    }

    TempDir work_;
    TempDir tools_;
};

TEST_F(Extraction, ProgressLineThenTheExtractorOnTheTerminalAsHandedOver) {
    install_extractor();
    work_.write("UPLOAD.ZIP", "DIZ A fine upload\n");
    PtyTerminal t(options({velmor(), "upload", "/np"}, true));
    ASSERT_TRUE(t.pump_until([&] { return row_with(t, "  inflating: FILE_ID.DIZ") != 0; }, 10s))
        << t.dump();
    const int progress = status_row(t, "Extracting FILE_ID.DIZ from UPLOAD.ZIP");
    ASSERT_NE(progress, 0) << t.dump();
    // The extractor writes where the system's cursor was, in the terminal's own mode.
    EXPECT_EQ(t.row(progress + 1), "Stand-in extractor: UPLOAD.ZIP FILE_ID.DIZ");
    EXPECT_EQ(t.row(progress + 2), "  inflating: FILE_ID.DIZ");
    EXPECT_EQ(t.stty(), t.initial_stty());
    EXPECT_EQ(read_file(work_.file("FILE_ID.DIZ")), "A fine upload\n");

    std::ofstream(go()).put('\n');
    ASSERT_EQ(t.wait_exit(20s), 0) << t.dump();
    EXPECT_NE(row_with(t, "Thanks for using the program"), 0) << t.dump();
    EXPECT_EQ(read_file(log()), "UPLOAD.ZIP FILE_ID.DIZ\n");
    EXPECT_EQ(t.stty(), t.initial_stty());
}

struct OrderCase {
    const char* name;
    const char* archive;
    bool extractor_installed;
    std::vector<std::string> after_progress;  // the lines that follow the progress line
};

void PrintTo(const OrderCase& c, std::ostream* out) {
    *out << c.name;
}

class ExtractionOrder : public Extraction, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(ExtractionOrder, LinesAfterTheProgressLine) {
    const OrderCase& c = GetParam();
    if (c.extractor_installed) {
        install_extractor();
    }
    work_.write("UPLOAD.ZIP", c.archive);
    PtyTerminal t(plain_options({"upload", "/np"}));
    ASSERT_EQ(t.wait_exit(20s), 0) << t.dump();
    const int progress = row_with(t, "■ Extracting FILE_ID.DIZ from UPLOAD.ZIP");
    ASSERT_NE(progress, 0) << t.dump();
    for (std::size_t i = 0; i < c.after_progress.size(); ++i) {
        EXPECT_EQ(t.row(progress + 1 + static_cast<int>(i)), c.after_progress[i]) << t.dump();
    }
    EXPECT_NE(row_with(t, "Thanks for using the program"), 0) << t.dump();
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtractionOrder,
                         ::testing::Values(OrderCase{"WithDescription",
                                                     "DIZ One line\n",
                                                     true,
                                                     {"Stand-in extractor: UPLOAD.ZIP FILE_ID.DIZ",
                                                      "  inflating: FILE_ID.DIZ"}},
                                           OrderCase{"WithoutDescription",
                                                     "no description in here\n",
                                                     true,
                                                     {"Stand-in extractor: UPLOAD.ZIP FILE_ID.DIZ",
                                                      "  no FILE_ID.DIZ in UPLOAD.ZIP",
                                                      "■ No FILE_ID.DIZ found... Created one..."}},
                                           OrderCase{"ExtractorMissing",
                                                     "DIZ One line\n",
                                                     false,
                                                     {"Bad command or file name: PKUNZIP",
                                                      "■ No FILE_ID.DIZ found... Created one..."}}),
                         [](const ::testing::TestParamInfo<OrderCase>& info) {
                             return info.param.name;
                         });

TEST_F(Extraction, MissingArchiveIsNamedAfterTheOldDescriptionIsGone) {
    install_extractor();
    work_.write("FILE_ID.DIZ", "old description\r\n");
    PtyTerminal t(options({velmor(), "upload"}));
    ASSERT_EQ(t.wait_exit(20s), 0) << t.dump();
    const int message = status_row(t, "UPLOAD.ZIP doesn't exist!");
    ASSERT_NE(message, 0) << t.dump();
    EXPECT_EQ(t.row(message + 1), "");
    EXPECT_EQ(row_with(t, "Extracting"), 0) << t.dump();
    EXPECT_FALSE(std::filesystem::exists(work_.file("FILE_ID.DIZ")));
    EXPECT_FALSE(std::filesystem::exists(log()));
    EXPECT_EQ(t.stty(), t.initial_stty());
}

TEST_F(Extraction, ReadOnlyOldDescriptionEndsTheRunBeforeTheArchiveIsLookedAt) {
    install_extractor();
    work_.write("FILE_ID.DIZ", "old description\r\n");
    ::chmod(work_.file("FILE_ID.DIZ").c_str(), 0444);
    // No archive either: had the run looked for it, it would have said so.
    PtyTerminal t(options({velmor(), "upload"}));
    ASSERT_EQ(t.wait_exit(20s), 0) << t.dump();
    EXPECT_EQ(row_with(t, "UPLOAD.ZIP"), 0) << t.dump();
    EXPECT_EQ(row_with(t, "Thanks for using the program"), 0) << t.dump();
    EXPECT_EQ(read_file(work_.file("FILE_ID.DIZ")), "old description\r\n");
    EXPECT_FALSE(std::filesystem::exists(log()));
    EXPECT_EQ(t.stty(), t.initial_stty());
}

}  // namespace
}  // namespace velmor::testing
