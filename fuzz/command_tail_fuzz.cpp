// SPDX-License-Identifier: MIT
// Velmor's command tail: the arguments joined into it, and the archive name and option taken
// from it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_state.h"
#include "fuzz/fuzz_check.h"
#include "run/command_tail.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmor;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The input as argv would hold it: words ending at NUL bytes.
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < input.size()) {
        const std::size_t stop = std::min(input.find('\0', start), input.size());
        arguments.emplace_back(input.substr(start, stop - start));
        start = stop + 1;
    }
    const std::string tail = command_tail_from_arguments(arguments);
    FUZZ_CHECK(tail.size() <= kMaxCommandTail);

    for (const std::string_view text : {std::string_view(tail), input}) {
        RunState state;
        parse_command_tail(state, text);
        FUZZ_CHECK(state.archive_name.size() <= text.size());
        FUZZ_CHECK(state.option_text.size() <= text.size());
        for (const char c : state.archive_name + state.option_text) {
            FUZZ_CHECK(!(c >= 'a' && c <= 'z'));  // upper-cased
        }
        FUZZ_CHECK(!state.no_pause || state.option_text == "/NP");
    }
    return 0;
}
