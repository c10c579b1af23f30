#include "finish/archive_update.h"

#include <string>

#include "common/host.h"
#include "common/status_line.h"
#include "dos/file_failure.h"
#include "platform/command_runner.h"
#include "platform/console.h"
#include "textfile/delete_file.h"

namespace velmor {
namespace {

void progress_line(Console& console, const std::string& message) {
    console.set_color(Colour::LightGrey);
    console.print_line("");
    print_bullet_line(console, message);
}

}  // namespace

void update_archive(RunState& state, Host& host) {
    Console& console = host.console;
    const std::string& name = state.archive_name;
    const std::string shown = host.screen_name(name);
    if (!state.no_comment) {
        progress_line(console,
                      " Re-Zipping " + shown + " and updating FILE_ID.DIZ and adding comment...");
        host.commands.run_command("PKZIP -k " + name + " FILE_ID.DIZ -z<" + state.config_dir +
                                  "COMMENT.TXT");
    }
    if (state.no_comment) {
        progress_line(console, " Re-Zipping " + shown + " and updating FILE_ID.DIZ...");
        host.commands.run_command("PKZIP -k " + name + " FILE_ID.DIZ");
    }
    if (!state.no_insert) {
        progress_line(console, " Adding files from INSERT.LST...");
        host.commands.run_command("PKZIP " + name + " @" + state.config_dir + "INSERT.LST");
    }
    try {
        delete_file(host.files, "FILE_ID.DIZ");
    } catch (const FileFailure& failure) {
        // Already gone (something else removed it after the archiver ran): the working copy
        // is not there, which is all this step is for.
        if (failure.kind() != FileError::FileNotFound) {
            throw;
        }
    }
}

}  // namespace velmor
