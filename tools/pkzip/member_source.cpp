// SPDX-License-Identifier: MIT
#include "tools/pkzip/member_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "dos/dos_text.h"
#include "posix/posix_io.h"

namespace velmor {

namespace {

class FileData {
  public:
    explicit FileData(std::filesystem::path path) : path_(std::move(path)) {
        zip_error_init(&error_);
    }
    ~FileData() {
        close_file();
        zip_error_fini(&error_);
    }
    FileData(const FileData&) = delete;
    FileData& operator=(const FileData&) = delete;

    static zip_int64_t dispatch(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        auto* file = static_cast<FileData*>(self);
        if (cmd == ZIP_SOURCE_FREE) {
            delete file;
            return 0;
        }
        return file->handle(data, len, cmd);
    }

  private:
    zip_int64_t handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        switch (cmd) {
            case ZIP_SOURCE_SUPPORTS:
                // The bits by hand: libzip's own function for them takes a variable list, which
                // a program loading libzip on demand cannot pass on.
                return ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_OPEN) |
                       ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_READ) |
                       ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_CLOSE) |
                       ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_STAT) |
                       ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_ERROR) |
                       ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_FREE) |
                       ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_SUPPORTS) |
                       ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_GET_FILE_ATTRIBUTES);
            case ZIP_SOURCE_OPEN:
                close_file();
                fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd_ < 0) {
                    return fail(ZIP_ER_OPEN);
                }
                text_ = true;
                before_ctrl_z_ = true;
                return 0;
            case ZIP_SOURCE_READ:
                return read(static_cast<unsigned char*>(data), len);
            case ZIP_SOURCE_CLOSE:
                close_file();
                return 0;
            case ZIP_SOURCE_STAT:
                return stat(data, len);
            case ZIP_SOURCE_GET_FILE_ATTRIBUTES: {
                auto* attributes = ZIP_SOURCE_GET_ARGS(zip_file_attributes_t, data, len, &error_);
                if (attributes == nullptr) {
                    return -1;
                }
                // Asked for once the data is written, when the text flag is known.
                attributes->valid |= ZIP_FILE_ATTRIBUTES_ASCII;
                attributes->ascii = text_ ? 1 : 0;
                return 0;
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&error_, data, len);
            default:
                zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }

    zip_int64_t read(unsigned char* to, zip_uint64_t len) {
        const ssize_t n = read_some(fd_, to, static_cast<std::size_t>(len));
        if (n < 0) {
            return fail(ZIP_ER_READ);
        }
        for (ssize_t i = 0; i < n && before_ctrl_z_; ++i) {
            before_ctrl_z_ = to[i] != static_cast<unsigned char>(kCtrlZ);
            text_ = text_ && is_text_byte(to[i]);
        }
        return n;
    }

    zip_int64_t stat(void* data, zip_uint64_t len) {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &error_);
        if (st == nullptr) {
            return -1;
        }
        struct stat info {};
        if (::stat(path_.c_str(), &info) != 0) {
            return fail(ZIP_ER_READ);
        }
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        st->size = static_cast<zip_uint64_t>(info.st_size);
        st->mtime = info.st_mtime;
        return sizeof(*st);
    }

    zip_int64_t fail(int zip_code) {
        zip_error_set(&error_, zip_code, errno);
        return -1;
    }

    void close_file() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    std::filesystem::path path_;
    zip_error_t error_{};
    int fd_ = -1;
    bool text_ = true;
    bool before_ctrl_z_ = true;
};

}  // namespace

bool is_text_byte(unsigned char byte) {
    constexpr std::string_view kTextControls = "\a\b\t\n\v\f\r\x1a\x1b";
    return byte >= 32 || kTextControls.find(static_cast<char>(byte)) != std::string_view::npos;
}

ZipSourceHandle member_source(const std::filesystem::path& path, zip_error_t* error) {
    auto* file = new FileData(path);
    ZipSourceHandle source(zip_source_function_create(&FileData::dispatch, file, error));
    if (!source) {
        delete file;
    }
    return source;
}

}  // namespace velmor
