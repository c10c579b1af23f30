#include "prepare/description_extraction.h"

#include <string>

#include "common/host.h"
#include "common/run_state.h"
#include "common/status_line.h"
#include "platform/command_runner.h"
#include "textfile/delete_file.h"
#include "textfile/open_files.h"
#include "textfile/text_reader.h"

namespace velmor {

namespace {

constexpr const char* kDescription = "FILE_ID.DIZ";

}  // namespace

void remove_old_description(RunState& state, Host& host) {
    state.stage = Stage::RemoveOldDescription;
    delete_file(host.files, kDescription);
}

void extract_from_archive(RunState& state, Host& host) {
    state.stage = Stage::ArchiveCheck;
    OpenFile& archive = host.files.open(state.archive_name, FileAccess::Read);
    // Held as a single-precision number, exact up to 2^24 bytes. Not cut to 32 bits first: an
    // archive over 4 GiB would show as a few bytes in the listing.
    state.archive_size = static_cast<float>(archive.size());
    host.files.close(archive);

    print_bullet_line(host.console,
                      " Extracting FILE_ID.DIZ from " + host.screen_name(state.archive_name));
    host.commands.run_command("PKUNZIP " + state.archive_name + " " + kDescription);

    state.stage = Stage::ExtractedCheck;
    test_file_exists(host.files, kDescription);
}

}  // namespace velmor
