// SPDX-License-Identifier: MIT
#include "e2e/screen_svg.h"

#include <array>

namespace velmor::testing {
namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr int kCellWidth = 10;
constexpr int kCellHeight = 19;
constexpr int kBaseline = 15;  // from the top of a cell
constexpr int kLightGrey = 7;

// The colours of a VGA text screen, by DOS colour number.
constexpr std::array<const char*, 16> kDosRgb = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};

// The DOS colour number of an ANSI colour index (DOS counts blue as 1, ANSI counts red as 1);
// the terminal's default is `otherwise`.
int dos_colour(int ansi, int otherwise) {
    constexpr std::array<int, 8> kDosOf = {0, 4, 2, 6, 1, 5, 3, 7};
    return ansi < 0 ? otherwise : kDosOf[ansi & 7] + (ansi & 8);
}

std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string number(int n) {
    return std::to_string(n);
}

// One run of text: the cells from `first` to `last` of `row`, blanks inside it included.
std::string text_run(const PtyTerminal& t, int row, int first, int last, int colour) {
    std::string xs;
    std::string text;
    for (int c = first; c <= last; ++c) {
        xs += (c == first ? "" : " ") + number((c - 1) * kCellWidth);
        text += t.cell_text(row, c);
    }
    return "<tspan x=\"" + xs + "\" fill=\"" + kDosRgb[colour] + "\">" + escaped(text) + "</tspan>";
}

std::string text_row(const PtyTerminal& t, int row) {
    std::string runs;
    int c = 1;
    while (c <= kColumns) {
        if (t.cell_text(row, c) == " ") {
            ++c;
            continue;
        }
        const int colour = dos_colour(t.fg(row, c), kLightGrey);
        int last = c;
        // Blanks show no colour: a run goes on through them up to a glyph of another colour.
        for (int next = c + 1; next <= kColumns; ++next) {
            if (t.cell_text(row, next) == " ") {
                continue;
            }
            if (dos_colour(t.fg(row, next), kLightGrey) != colour) {
                break;
            }
            last = next;
        }
        runs += text_run(t, row, c, last, colour);
        c = last + 1;
    }
    if (runs.empty()) {
        return "";
    }
    return "<text y=\"" + number((row - 1) * kCellHeight + kBaseline) + "\">" + runs + "</text>\n";
}

// Backgrounds other than black, as one rectangle per run of cells.
std::string background_row(const PtyTerminal& t, int row) {
    std::string rects;
    int c = 1;
    while (c <= kColumns) {
        const int colour = dos_colour(t.bg(row, c), 0);
        int last = c;
        while (last < kColumns && dos_colour(t.bg(row, last + 1), 0) == colour) {
            ++last;
        }
        if (colour != 0) {
            rects += "<rect x=\"" + number((c - 1) * kCellWidth) + "\" y=\"" +
                     number((row - 1) * kCellHeight) + "\" width=\"" +
                     number((last - c + 1) * kCellWidth) + "\" height=\"" + number(kCellHeight) +
                     "\" fill=\"" + kDosRgb[colour] + "\"/>\n";
        }
        c = last + 1;
    }
    return rects;
}

}  // namespace

std::string screen_svg(const PtyTerminal& t, const std::string& title) {
    const std::string width = number(kColumns * kCellWidth);
    const std::string height = number(kRows * kCellHeight);
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width +
                      "\" height=\"" + height + "\" viewBox=\"0 0 " + width + " " + height +
                      "\" role=\"img\" aria-label=\"" + escaped(title) + "\">\n<title>" +
                      escaped(title) + "</title>\n<rect width=\"" + width + "\" height=\"" +
                      height + "\" fill=\"" + kDosRgb[0] + "\"/>\n";
    for (int r = 1; r <= kRows; ++r) {
        svg += background_row(t, r);
    }
    svg +=
        "<g font-family=\"'DejaVu Sans Mono', 'Liberation Mono', Consolas, Menlo, monospace\" "
        "font-size=\"16.6px\" xml:space=\"preserve\">\n";
    for (int r = 1; r <= kRows; ++r) {
        svg += text_row(t, r);
    }
    svg += "</g>\n";
    const auto [row, column] = t.cursor();
    svg += "<rect x=\"" + number((column - 1) * kCellWidth) + "\" y=\"" +
           number(row * kCellHeight - 3) + "\" width=\"" + number(kCellWidth) +
           "\" height=\"2\" fill=\"" + kDosRgb[kLightGrey] + "\"/>\n";
    return svg + "</svg>\n";
}

}  // namespace velmor::testing
