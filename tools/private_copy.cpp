#include "tools/private_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "posix/posix_io.h"
#include "tools/tool_error.h"

namespace velmor {

namespace {

std::string temporary_folder() {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    if (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

}  // namespace

PrivateCopy::PrivateCopy(std::string_view leaf, std::string_view text) {
    const std::string folder = temporary_folder();
    std::string templ = folder + "/" + std::string(leaf.substr(0, 100)) + ".XXXXXX";
    if (templ.size() > RemovedOnSignal::kLongestPath) {
        throw ToolError(folder + ": the name is too long for a temporary file");
    }
    UniqueFd fd(mkostemp(templ.data(), O_CLOEXEC));
    if (!fd) {
        throw system_error("cannot make a temporary copy in " + folder, errno);
    }
    path_ = templ;
    removal_.arm(path_);
    try {
        if (fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0 || !write_all(fd.get(), text)) {
            throw system_error("writing the temporary copy " + path_, errno);
        }
        const int raw = fd.release();
        if (close(raw) != 0) {
            throw system_error("writing the temporary copy " + path_, errno);
        }
    } catch (...) {
        unlink(path_.c_str());
        removal_.disarm();
        throw;
    }
}

PrivateCopy::~PrivateCopy() {
    unlink(path_.c_str());
    removal_.disarm();
}

std::string PrivateCopy::read() const {
    const UniqueFd fd(open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    std::string text;
    if (!fd || !read_to_end(fd.get(), text)) {
        throw system_error("reading the edited copy " + path_, errno);
    }
    return text;
}

}  // namespace velmor
