// pkzip's update of an archive, from a buffer: the stored names, FILE_ID.DIZ put in as pkzip puts
// it, a comment, the archive written back (into memory) and read back as pkzip does before it
// replaces the old one. What pkzip would let through must then hold exactly one FILE_ID.DIZ, with
// the new description.
#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/zip_buffer.h"
#include "tools/member_reader.h"
#include "tools/member_update.h"
#include "tools/tool_error.h"
#include "tools/zip_archive.h"

namespace {

constexpr char kDescription[] = "New description\r\n";
constexpr std::time_t kDate = 981173106;

void check_updated(zip_source_t* source) {
    using namespace velmor;
    zip_t* raw = fuzz::open_buffer(source, ZIP_RDONLY);
    FUZZ_CHECK(raw != nullptr);
    const ZipHandle zip(raw);
    const MemberNames names(raw, {});
    const std::vector<zip_uint64_t> found = names.find("FILE_ID.DIZ");
    FUZZ_CHECK(found.size() == 1);
    std::string text;
    const std::string failure =
        read_member(raw, found.front(), sizeof kDescription - 1,
                    [&](const char* data, std::size_t n) { text.append(data, n); });
    FUZZ_CHECK(failure.empty());
    FUZZ_CHECK(text == kDescription);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmor;
    if (size == 0) {
        return 0;  // refused before libzip sees it
    }
    // A copy of its own for libzip, which frees what a buffer source held once it is written.
    void* copy = std::malloc(size);
    std::memcpy(copy, data, size);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(copy, size, 1, &error);
    zip_error_fini(&error);
    zip_source_keep(source);  // ours, to read the written archive back from
    zip_t* zip = fuzz::open_buffer(source, 0);
    if (zip == nullptr) {
        zip_source_free(source);
        zip_source_free(source);
        return 0;
    }
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    const MemberNames names(zip, stored_member_names(fuzz::buffer_bytes(data, size), size,
                                                     static_cast<std::uint64_t>(count)));
    bool put = true;
    try {
        put_member(zip, names, "FILE_ID.DIZ",
                   zip_source_buffer(zip, kDescription, sizeof kDescription - 1, 0), kDate);
    } catch (const ToolError&) {
        put = false;
    }
    // As pkzip: after a failed put the archive is only discarded.
    const zip_int64_t members = put ? live_members(zip) : 0;
    if (put && zip_set_archive_comment(zip, "xxxx", 4) == 0 && zip_close(zip) == 0) {
        // pkzip reads what it wrote back before it replaces the archive, and refuses a fault.
        zip_source_keep(source);
        if (reread_fault(source, members)) {
            zip_source_free(source);
        } else {
            check_updated(source);  // takes the source
        }
        return 0;
    }
    zip_discard(zip);
    zip_source_free(source);
    return 0;
}
