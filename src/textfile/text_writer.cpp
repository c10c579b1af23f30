#include "textfile/text_writer.h"

#include <algorithm>
#include <string>

#include "dos/dos_text.h"

namespace velmor {

namespace {

// How far back from the end appending looks for the Ctrl-Z that ends the text.
constexpr off_t kAppendLookBack = 128;

}  // namespace

TextWriter TextWriter::create(OpenFiles& files, std::string_view dos_name) {
    return {files, files.open(dos_name, FileAccess::Write)};
}

TextWriter TextWriter::append(OpenFiles& files, std::string_view dos_name) {
    OpenFile& file = files.open(dos_name, FileAccess::Update);
    TextWriter writer(files, file);
    const off_t size = file.size();
    const off_t tail_start = size - std::min(size, kAppendLookBack);
    const std::string tail = file.read_at(tail_start, static_cast<std::size_t>(size - tail_start));
    const std::size_t ctrl_z = tail.find(kCtrlZ);
    file.seek(ctrl_z == std::string::npos ? size : tail_start + static_cast<off_t>(ctrl_z));
    return writer;
}

void TextWriter::write_line(std::string_view text) {
    OpenFile& out = file();
    out.write(text);
    out.write("\r\n");
}

}  // namespace velmor
