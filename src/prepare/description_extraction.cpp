#include "prepare/description_extraction.h"

#include <string>

#include "common/command_word.h"
#include "common/description_size.h"
#include "common/host.h"
#include "common/run_files.h"
#include "common/run_state.h"
#include "common/status_line.h"
#include "platform/command_runner.h"
#include "textfile/delete_file.h"
#include "textfile/file_bytes.h"
#include "textfile/open_files.h"

namespace velmor {

std::string extractor_command_line(const RunState& state) {
    return "PKUNZIP " + command_word(state.archive_name) + " " + kDescription;
}

void remove_old_description(RunState& state, Host& host) {
    state.stage = Stage::RemoveOldDescription;
    delete_file(host.files, kDescription);
}

Outcome extract_from_archive(RunState& state, Host& host) {
    state.stage = Stage::ArchiveCheck;
    OpenFile& archive = host.files.open(state.archive_name, FileAccess::Read);
    // Held as a single-precision number, exact up to 2^24 bytes. Not cut to 32 bits first: an
    // archive over 4 GiB would show as a few bytes in the listing.
    state.archive_size = static_cast<float>(archive.size());
    host.files.close(archive);

    print_bullet_line(host.console, std::string(" Extracting ") + kDescription + " from " +
                                        host.screen_name(state.archive_name));
    host.commands.run_command(extractor_command_line(state));

    state.stage = Stage::ExtractedCheck;
    // The existence test, which also tells the description's length.
    const FileBytes extracted = read_file_bytes(host.files, kDescription, 0);
    if (extracted.size > kMaxDescriptionBytes) {
        print_description_too_large(host, state, extracted.size);
        return Outcome::end(RunEnd::Failed);
    }
    return Outcome::next();
}

}  // namespace velmor
