// A small program on the real host console, for tests of the terminal layer: it draws a line,
// then waits for a key (up to 30 seconds) and prints what it got.
#include <string>
#include <string_view>

#include "platform/host_console.h"

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "wait";
    auto console = velmor::make_host_console();
    console->set_cursor_shape(10, 11);
    console->clear_screen();
    console->set_color(14, 0);
    console->print_line("probe ready");
    if (mode == "wait") {
        console->sleep_or_key(30);
        const std::string key = console->poll_key();
        console->set_color(7, 0);
        std::string shown;
        for (unsigned char c : key) {
            shown += "<" + std::to_string(c) + ">";
        }
        console->print_line("key " + shown);
    }
    console->restore();
    return 0;
}
