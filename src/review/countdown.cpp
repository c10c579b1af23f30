#include "review/countdown.h"

#include <string>

#include "common/host.h"
#include "finish/tag_append.h"
#include "platform/command_runner.h"
#include "platform/console.h"

namespace velmor {
namespace {

constexpr int kStartCount = 6;

void write_prompt(Console& console, int row, int shown) {
    console.locate(row, 1);
    const std::string number = ' ' + std::to_string(shown);
    const struct {
        Colour colour;
        std::string text;
    } pieces[] = {
        {Colour::White, "Press '"},
        {Colour::LightGrey, "E"},
        {Colour::White, "' to edit, '"},
        {Colour::LightGrey, "ESC"},
        {Colour::White, "' to abort, '"},
        {Colour::LightGrey, "SPACE"},
        {Colour::White, "'to skip countdown or wait"},
        {Colour::LightGrey, number},
        {Colour::White, shown == 1 ? " second... " : " seconds..."},
    };
    for (const auto& piece : pieces) {
        console.set_color(piece.colour);
        console.print_text(piece.text);
    }
}

}  // namespace

CountdownEnd run_countdown(RunState& /*state*/, Host& host) {
    Console& console = host.console;
    const int prompt_row = console.cursor_row() + 1;
    console.reset_text_window();
    int counter = kStartCount;
    std::string key;
    for (;;) {
        // Keys typed ahead, or a second key in the same wait, are dropped.
        console.poll_key();
        write_prompt(console, prompt_row, counter - 1);
        --counter;
        console.poll_key();
        console.sleep_or_key(1);
        key = console.poll_key();
        if (counter == 0 || key == "E" || key == "e" || key == "\x1b" || key == " ") {
            break;
        }
    }
    if (key == "\x1b") {
        return CountdownEnd::Abort;
    }
    if (key == "E" || key == "e") {
        return CountdownEnd::Edit;
    }
    return CountdownEnd::GoOn;
}

std::string editor_command_line() {
    return "EDIT FILE_ID.DIZ";
}

void run_edit_loop(RunState& state, Host& host) {
    state.tag_appended = true;
    tag_append_step(state, host);
    host.commands.run_command(editor_command_line());
}

}  // namespace velmor
