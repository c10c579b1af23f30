#include "common/status_line.h"

#include "platform/console.h"

namespace velmor {

void print_bullet_line(Console& console, std::string_view message) {
    console.set_color(Colour::LightGrey);
    console.print_text("\xFE");
    console.set_color(Colour::White);
    console.print_line(message);
}

}  // namespace velmor
