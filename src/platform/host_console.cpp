#include "platform/host_console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/terminal_keys.h"
#include "platform/terminal_screen.h"

namespace velmor {

std::unique_ptr<Console> make_host_console() {
    const char* term_env = std::getenv("TERM");
    const std::string_view term = term_env != nullptr ? term_env : "";
    // One terminal session, shared by the screen and the keyboard.
    auto session = std::make_shared<TerminalSession>(STDIN_FILENO);
    std::unique_ptr<ScreenSink> sink;
    if (::isatty(STDOUT_FILENO) != 0 && term != "dumb") {
        winsize ws{};
        const bool sized = ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0;
        if (sized && (ws.ws_col < kScreenColumns || ws.ws_row < kScreenRows)) {
            std::fprintf(stderr, "velmor: %dx%d is smaller than 80x25; plain lines follow\n",
                         ws.ws_col, ws.ws_row);
        } else {
            sink = std::make_unique<TerminalScreen>(STDOUT_FILENO, term == "linux", session);
        }
    }
    if (!sink) {
        sink = std::make_unique<TranscriptScreen>(STDOUT_FILENO);
    }
    return std::make_unique<Console>(std::move(sink), std::make_unique<TerminalKeys>(session));
}

}  // namespace velmor
