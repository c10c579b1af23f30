#include "run/screens.h"

#include "common/banner.h"
#include "platform/console.h"

namespace velmor {

void show_closing_screen(const RunState& state, Console& console) {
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
}

}  // namespace velmor
