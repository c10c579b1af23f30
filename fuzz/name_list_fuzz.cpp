// SPDX-License-Identifier: MIT
// The @LIST reading of pkzip and of Velmor's archive check: the names of a list file, and the DOS
// name check each one meets.
#include <cstdint>
#include <string>
#include <string_view>

#include "dos/dos_path.h"
#include "dos/list_file.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmor;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t length = 0;
    for (const std::string& name : list_file_names(text)) {
        FUZZ_CHECK(!name.empty());
        FUZZ_CHECK(name.find_first_of("\r\n\x1a") == std::string::npos);
        FUZZ_CHECK(name.front() != ' ' && name.front() != '\t');
        FUZZ_CHECK(name.back() != ' ' && name.back() != '\t');
        FUZZ_CHECK(text.find(name) != std::string_view::npos);
        length += name.size() + 1;
        if (is_valid_dos_name(name, NameUse::Pattern)) {
            static_cast<void>(member_name_for(name));
        }
    }
    FUZZ_CHECK(length <= size + 1);
    return 0;
}
