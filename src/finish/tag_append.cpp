#include "finish/tag_append.h"

#include "common/host.h"
#include "common/run_files.h"
#include "common/run_state.h"
#include "textfile/text_reader.h"
#include "textfile/text_writer.h"

namespace velmor {

void tag_append_step(RunState& state, Host& host) {
    TextWriter description = TextWriter::append(host.files, kDescription);
    TextReader tags = TextReader::open(host.files, support_file(state, kTag1));
    while (!tags.at_end()) {
        const std::string line = tags.read_line();
        description.write_line(std::string_view(line).substr(0, kTagLineWidth));
    }
    description.close();
    tags.close();
}

void final_tag_append(RunState& state, Host& host) {
    if (state.tag_appended) {
        return;
    }
    state.stage = Stage::FinalTagAppend;
    tag_append_step(state, host);
}

}  // namespace velmor
