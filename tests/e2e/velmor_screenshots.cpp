// SPDX-License-Identifier: MIT
// Renders the README's pictures anew: velmor_screenshots FOLDER writes preview.svg,
// closing.svg and area.svg there (scripts/screenshots runs it for docs/screens).
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "e2e/demo_screens.h"

// Renders three screens and writes them as files into the folder given as the only argument,
// replacing earlier ones, then prints their paths. The exit status is 0 when done, 1 after an
// exception and 2 for a wrong number of arguments.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: velmor_screenshots FOLDER\n";
        return 2;
    }
    try {
        // Comes before the folder is created, so an exception here leaves earlier pictures as they
        // were.
        const velmor::testing::DemoScreens screens = velmor::testing::render_demo_screens();
        const std::filesystem::path folder = argv[1];
        std::filesystem::create_directories(folder);
        // Each stream is a temporary that closes at the end of its statement, so the files are
        // closed before their paths are printed.
        std::ofstream(folder / "preview.svg", std::ios::binary) << screens.preview;
        std::ofstream(folder / "closing.svg", std::ios::binary) << screens.closing;
        std::ofstream(folder / "area.svg", std::ios::binary)
            << velmor::testing::render_area_screen();
        std::cout << (folder / "preview.svg").string() << "\n"
                  << (folder / "closing.svg").string() << "\n"
                  << (folder / "area.svg").string() << "\n";
    } catch (const std::exception& failure) {
        std::cerr << "velmor_screenshots: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
