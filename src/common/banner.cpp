#include "common/banner.h"

#include <string>

#include "platform/console.h"

namespace velmor {

void draw_banner(const RunState& state, Console& console) {
    struct Piece {
        std::string text;
        Colour colour;
        bool line_end;
    };
    const Piece pieces[] = {
        {"\xFA", Colour::White, false},
        {"\xAA", Colour::LightGreen, false},
        {"\x9D", Colour::Green, false},
        {"\xA9", Colour::LightGreen, false},
        {"\xFA Velmor v" + state.version_text, Colour::White, true},
        {"      Coded by ", Colour::White, false},
        {"Thandrel ", Colour::LightBlue, false},
        {"[", Colour::DarkGrey, false},
        {"Ostrevan", Colour::LightGrey, false},
        {"]", Colour::DarkGrey, false},
        {"", Colour::LightGrey, true},
        {"", Colour::LightGrey, true},
    };
    for (const Piece& p : pieces) {
        console.set_color(p.colour, Colour::Black);
        if (p.line_end) {
            console.print_line(p.text);
        } else {
            console.print_text(p.text);
        }
    }
}

}  // namespace velmor
