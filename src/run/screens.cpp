#include "run/screens.h"

#include "platform/console.h"
#include "run/end_run.h"
#include "run/host.h"

namespace velmor {

void draw_banner(const RunState& state, Console& console) {
    console.set_color(15, 0);
    console.print_text("\xFA");
    console.set_color(10, 0);
    console.print_text("\xAA");
    console.set_color(2, 0);
    console.print_text("\x9D");
    console.set_color(10, 0);
    console.print_text("\xA9");
    console.set_color(15, 0);
    console.print_line("\xFA Velmor v" + state.version_text);
    console.print_text("      Coded by ");
    console.set_color(9, 0);
    console.print_text("Thandrel ");
    console.set_color(8, 0);
    console.print_text("[");
    console.set_color(7, 0);
    console.print_text("Ostrevan");
    console.set_color(8, 0);
    console.print_text("]");
    console.set_color(7, 0);
    console.print_line("");
    console.print_line("");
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
