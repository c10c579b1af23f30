#include "run/screens.h"

#include <string>

#include "platform/console.h"
#include "run/end_run.h"
#include "run/host.h"

namespace velmor {

void draw_banner(const RunState& state, Console& console) {
    struct Piece {
        std::string text;
        int colour;
        bool line_end;
    };
    const Piece pieces[] = {
        {"\xFA", 15, false},
        {"\xAA", 10, false},
        {"\x9D", 2, false},
        {"\xA9", 10, false},
        {"\xFA Velmor v" + state.version_text, 15, true},
        {"      Coded by ", 15, false},
        {"Thandrel ", 9, false},
        {"[", 8, false},
        {"Ostrevan", 7, false},
        {"]", 8, false},
        {"", 7, true},
        {"", 7, true},
    };
    for (const Piece& p : pieces) {
        console.set_color(p.colour, 0);
        if (p.line_end) {
            console.print_line(p.text);
        } else {
            console.print_text(p.text);
        }
    }
}

void show_closing_screen(const RunState& state, Host& host) {
    Console& console = host.console;
    console.clear_screen();
    draw_banner(state, console);
    for (const char* line : {
             "   Thanks for using the program and I hope you enjoyed it...",
             "",
             "   I do enjoy getting input from my fellow users. Reach me on any BBS",
             "   listed in the documents, better yet, call my VMB.",
             "",
             "   This program is dedicated to all Ostrevan, who are the best in",
             "   the world. `In Warez We Trust' for there is always a 'Need For Speed'.",
         }) {
        console.print_line(line);
    }
    end_run();
}

}  // namespace velmor
