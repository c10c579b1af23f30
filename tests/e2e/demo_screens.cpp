// SPDX-License-Identifier: MIT
#include "e2e/demo_screens.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "e2e/pty_terminal.h"
#include "e2e/screen_svg.h"
#include "support/scratch_folder.h"

namespace velmor::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kFaketime = "/usr/bin/faketime";

// libfaketime comes before AddressSanitizer's runtime in a sanitized build; that is no fault.
std::string asan_options() {
    const char* given = std::getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") + (given != nullptr ? std::string(given) + ":" : "") +
           "verify_asan_link_order=0";
}

// The bundled support files as scripts/run gives them to the demo: a copy, with the sample
// INSERT.LST naming the board advert in it by its full path.
void copy_bundled_config(const std::filesystem::path& source, const ScratchFolder& config) {
    std::filesystem::copy(source / "examples/config", config.path());
    std::string list = config.read("INSERT.LST.in");
    const std::string placeholder = "@VELMOR_SUPPORT_DIR@";
    list.replace(list.find(placeholder), placeholder.size(), config.path().string());
    config.write("INSERT.LST", list);
}

void expect(bool came, const PtyTerminal& t, const std::string& what) {
    if (!came) {
        throw std::runtime_error("the demo never showed " + what + ":\n" + t.dump());
    }
}

}  // namespace

DemoScreens render_demo_screens() {
    if (!std::filesystem::exists(kFaketime)) {
        throw std::runtime_error(std::string(kFaketime) + " is missing (Debian's faketime)");
    }
    const std::filesystem::path source = VELMOR_SOURCE_DIR;
    ScratchFolder work;
    std::filesystem::copy(source / "examples/demo", work.path(),
                          std::filesystem::copy_options::recursive);
    // Stored, without extra fields: the size in the listing depends on no compressor.
    const ShellResult zip = run_shell("cd '" + work.path().string() +
                                      "' && zip -q -0 -X HELLO.ZIP HELLO.COM FILE_ID.DIZ");
    if (zip.status != 0) {
        throw std::runtime_error("zip could not make HELLO.ZIP");
    }
    std::filesystem::remove(work / "FILE_ID.DIZ");
    ScratchFolder config;
    copy_bundled_config(source, config);

    // The clock starts at noon, UTC, on the day and runs on; the countdown's own clock is the
    // monotonic one, left alone.
    PtyTerminal t({.argv = {kFaketime, "-m", "--exclude-monotonic", "-f", "@1994-08-12 12:00:00",
                            binary_dir() + "/velmor", "hello"},
                   .cwd = work.path().string(),
                   .env = {"VELMOR=" + config.path().string(), "PATH=/usr/bin:/bin", "TZ=UTC",
                           "-COMSPEC", asan_options()}});
    expect(t.pump_until([&] { return row_with(t, "5 seconds...") != 0; }, 30s), t, "the countdown");
    // The rest of that output (the cursor's place) may still be on its way.
    t.pump_until([] { return false; }, 100ms);
    DemoScreens screens;
    screens.preview = screen_svg(t, "Velmor: the preview of HELLO.ZIP and the countdown");
    // The countdown takes keys only in its wait, after it has dropped those typed ahead.
    std::this_thread::sleep_for(150ms);
    t.send(" ");
    expect(t.wait_exit(30s) == 0, t, "the closing screen");
    screens.closing = screen_svg(t, "Velmor: the closing screen");
    return screens;
}

std::string render_area_screen() {
    if (!std::filesystem::exists(kFaketime)) {
        throw std::runtime_error(std::string(kFaketime) + " is missing (Debian's faketime)");
    }
    const std::filesystem::path source = VELMOR_SOURCE_DIR;
    ScratchFolder work;
    std::filesystem::copy(source / "examples/demo", work.path());
    const struct {
        const char* archive;
        const char* description;
    } uploads[] = {{"HELLO.ZIP", nullptr},
                   {"ANSIART.ZIP", "ANSI art pack, 12 screens\r\n"},
                   {"doorgame.zip", "A door game for two nodes\r\n"},
                   {"NEW FILE.ZIP", "An upload with a blank in its name\r\n"}};
    for (const auto& upload : uploads) {
        if (upload.description != nullptr) {
            work.write("FILE_ID.DIZ", upload.description);
        }
        const ShellResult zip = run_shell("cd '" + work.path().string() + "' && zip -q -0 -X '" +
                                          upload.archive + "' HELLO.COM FILE_ID.DIZ");
        if (zip.status != 0) {
            throw std::runtime_error(std::string("zip could not make ") + upload.archive);
        }
    }
    std::filesystem::remove(work / "FILE_ID.DIZ");
    std::filesystem::remove(work / "HELLO.COM");

    // Every clock stopped, the monotonic one too: no time passes, so no rate shows.
    PtyTerminal t(
        {.argv = {kFaketime, "-f", "1994-08-12 12:00:00", binary_dir() + "/velmor-area", "-j", "1"},
         .cwd = work.path().string(),
         .env = {"VELMOR=" + (source / "examples/config").string(), "PATH=/usr/bin:/bin", "TZ=UTC",
                 "-COMSPEC", asan_options()},
         .rows = 12});
    expect(t.wait_exit(60s) == 1, t, "the summary");
    return screen_svg(t, "velmor-area: the progress line and the summary");
}

}  // namespace velmor::testing
