#include "platform/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "common/status_line.h"
#include "platform/terminal_keys.h"
#include "platform/terminal_screen.h"
#include "support/memory_console.h"

namespace velmor {
namespace {

using namespace std::chrono_literals;

TEST(Console, SleepOrKeyEndsAtTheKeyAndLeavesItWaiting) {
    testing::MemoryConsole mc;
    mc.keys->press(2500ms, "e");
    mc.console.sleep_or_key(1);
    EXPECT_EQ(mc.keys->now(), 1000ms);
    EXPECT_EQ(mc.console.poll_key(), "");
    mc.console.sleep_or_key(1);
    mc.console.sleep_or_key(1);
    EXPECT_EQ(mc.keys->now(), 2500ms);
    EXPECT_EQ(mc.console.poll_key(), "e");
    EXPECT_EQ(mc.console.poll_key(), "");
}

TEST(Console, KeyAlreadyWaitingEndsTheSleepAtOnce) {
    testing::MemoryConsole mc;
    mc.keys->press(0ms, " ");
    mc.console.sleep_or_key(5);
    EXPECT_EQ(mc.keys->now(), 0ms);
    EXPECT_EQ(mc.console.poll_key(), " ");
}

TEST(Console, BulletLineIsGreySquareThenWhiteText) {
    testing::MemoryConsole mc;
    print_bullet_line(mc.console, " Checking");
    const Screen& s = mc.console.screen();
    EXPECT_EQ(testing::row_text(s, 1), "\xFE Checking");
    EXPECT_EQ(testing::row_colours(s, 1, 4), "7FFF");
    EXPECT_EQ(s.cursor(), (Position{2, 1}));
    EXPECT_EQ(s.fg(), Colour::White);
}

// A pipe standing in for standard input, with its writing end.
struct Pipe {
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe() {
        ::close(fds[0]);
        if (fds[1] >= 0) {
            ::close(fds[1]);
        }
    }
    void close_writer() {
        ::close(fds[1]);
        fds[1] = -1;
    }
    int fds[2]{-1, -1};
};

TEST(TerminalKeys, InputAtItsEndIsNoKeyAndTheWaitStillTakesItsTime) {
    Pipe p;
    ASSERT_EQ(::write(p.fds[1], "x", 1), 1);
    p.close_writer();
    TerminalKeys keys(std::make_shared<TerminalSession>(p.fds[0]));
    EXPECT_FALSE(keys.interactive());
    EXPECT_TRUE(keys.wait_for_key(1s));
    EXPECT_EQ(keys.poll_key(), "x");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(keys.wait_for_key(150ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
    EXPECT_EQ(keys.poll_key(), "");
}

// What the renderer sends for a few cells, read back from a pipe.
std::string rendered(const std::function<void(Console&)>& draw, bool linux_console = false) {
    Pipe out;
    Pipe in;
    ::fcntl(out.fds[0], F_SETFL, O_NONBLOCK);
    {
        auto session = std::make_shared<TerminalSession>(in.fds[0]);
        Console c(std::make_unique<TerminalScreen>(out.fds[1], linux_console, session),
                  std::make_unique<TerminalKeys>(session));
        draw(c);
        c.flush();
    }
    std::string bytes;
    char buf[4096];
    for (ssize_t n; (n = ::read(out.fds[0], buf, sizeof buf)) > 0;) {
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    return bytes;
}

TEST(TerminalScreen, DosColourNumbersBecomeAnsiColours) {
    struct Case {
        Colour dos;
        const char* sgr;
    };
    using enum Colour;
    for (const Case& c : {Case{Blue, "\x1b[0;34;40m"}, Case{Cyan, "\x1b[0;36;40m"},
                          Case{Red, "\x1b[0;31;40m"}, Case{Brown, "\x1b[0;33;40m"},
                          Case{LightBlue, "\x1b[0;94;40m"}, Case{Yellow, "\x1b[0;93;40m"},
                          Case{DarkGrey, "\x1b[0;90;40m"}, Case{White, "\x1b[0;97;40m"}}) {
        const std::string out = rendered([&](Console& con) {
            con.set_color(c.dos, Colour::Black);
            con.print_text("A");
        });
        EXPECT_NE(out.find(std::string(c.sgr) + "A"), std::string::npos)
            << "DOS colour " << colour_number(c.dos) << ": " << ::testing::PrintToString(out);
    }
}

// How the renderer's restore begins: the terminal's colours and its whole screen to scroll.
constexpr char kRestoreStart[] = "\x1b[0m\x1b[r";

// What follows a run (the shell's prompt) starts a line of its own: the restore puts the cursor
// where the run left it and, unless that is the start of a row, at the start of the row below.
TEST(TerminalScreen, TheRestoreLeavesTheCursorAtTheStartOfALine) {
    const struct {
        const char* what;
        std::function<void(Console&)> draw;
        std::string cursor;
    } cases[] = {
        {"nothing written", [](Console&) {}, "\x1b[1;1H"},
        {"a line ended", [](Console& c) { c.print_line("Done"); }, "\x1b[2;1H"},
        {"inside a row", [](Console& c) { c.print_text("Done"); }, "\x1b[1;5H\r\n"},
        {"a full row, the countdown's",
         [](Console& c) {
             c.locate(24, 1);
             c.print_text(std::string(80, 'x'));
         },
         "\x1b[24;80H\r\n"},
    };
    for (const auto& c : cases) {
        const std::string out = rendered(c.draw);
        const std::size_t restore = out.rfind(kRestoreStart);
        ASSERT_NE(restore, std::string::npos) << c.what;
        EXPECT_EQ(out.substr(restore), kRestoreStart + c.cursor + "\x1b[?25h\x1b[0 q") << c.what;
    }
}

TEST(TerminalScreen, BytesFromFilesNeverReachTheTerminalAsControls) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    const std::string out = rendered([&](Console& con) {
        con.print_text(all.substr(0, 80));
        con.print_text(all.substr(80, 80));
        con.print_text(all.substr(160));
    });
    // Take out the renderer's own sequences, and the restore at the end, which ends the row the
    // text stopped in; nothing below 32 may be left.
    std::string text;
    const std::size_t restore = out.rfind(kRestoreStart);
    ASSERT_NE(restore, std::string::npos);
    for (std::size_t i = 0; i < restore; ++i) {
        if (out[i] == '\x1b') {
            ++i;
            if (i < out.size() && out[i] == '[') {
                while (++i < out.size() && (out[i] < 0x40 || out[i] > 0x7e)) {
                }
            }
            continue;
        }
        text += out[i];
    }
    for (unsigned char ch : text) {
        EXPECT_GE(ch, 32) << ::testing::PrintToString(text);
    }
    EXPECT_NE(text.find("←"), std::string::npos);  // 27, ESC
    EXPECT_NE(text.find("♪"), std::string::npos);  // 13, CR
    EXPECT_NE(text.find("◙"), std::string::npos);  // 10, LF
    EXPECT_NE(text.find("⌂"), std::string::npos);  // 127
    EXPECT_NE(text.find("■"), std::string::npos);  // 254
}

TEST(TerminalScreen, CursorShape) {
    EXPECT_NE(rendered([](Console& c) { c.set_cursor_shape(10, 11); }).find("\x1b[?25h\x1b[3 q"),
              std::string::npos);
    EXPECT_NE(rendered([](Console& c) { c.set_cursor_shape(0, 15); }).find("\x1b[1 q"),
              std::string::npos);
    EXPECT_NE(rendered([](Console& c) { c.set_cursor_shape(32, 0); }).find("\x1b[?25l"),
              std::string::npos);
    EXPECT_NE(rendered([](Console& c) { c.set_cursor_shape(10, 11); }, true).find("\x1b[?2c"),
              std::string::npos);
}

TEST(TerminalScreen, TextWindowIsTheScrollRegion) {
    const std::string out = rendered([](Console& c) {
        c.clear_screen();
        c.set_text_window(3, 22);
        c.locate(22, 1);
        c.print_line("x");
    });
    EXPECT_NE(out.find("\x1b[1;24r"), std::string::npos);  // the window at start
    const auto region = out.find("\x1b[3;22r");
    ASSERT_NE(region, std::string::npos);
    EXPECT_NE(out.find("\x1b[22;1H\x1b"
                       "D",
                       region),
              std::string::npos);  // scrolled by IND
}

}  // namespace
}  // namespace velmor

namespace velmor {
namespace {

// Output into a file: a command's unfinished last line is ended before the next status line.
TEST(TranscriptScreen, EndsTheLastLineACommandLeftOpenInAFile) {
    struct Case {
        const char* command_output;
        const char* file;
    };
    for (const Case& c :
         {Case{"partial", "before\npartial\nafter\n"}, Case{"whole\n", "before\nwhole\nafter\n"}}) {
        const std::string command_output = c.command_output;
        char path[] = "/tmp/velmor-transcript-XXXXXX";
        const int fd = ::mkstemp(path);
        ASSERT_GE(fd, 0);
        ::fchmod(fd, 0600);
        const int write_only = ::open(path, O_WRONLY | O_APPEND);
        ::unlink(path);
        {
            Console c(std::make_unique<TranscriptScreen>(write_only),
                      std::make_unique<testing::ScriptedKeys>());
            c.print_line("before");
            c.hand_over();
            ASSERT_GT(::write(write_only, command_output.data(), command_output.size()), 0);
            c.take_back();
            c.print_line("after");
        }
        std::string text(256, '\0');
        text.resize(static_cast<std::size_t>(::pread(fd, text.data(), text.size(), 0)));
        EXPECT_EQ(text, c.file);
        ::close(write_only);
        ::close(fd);
    }
}

}  // namespace
}  // namespace velmor
