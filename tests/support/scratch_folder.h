// SPDX-License-Identifier: MIT
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmor::testing {

// A fresh temporary folder with real files, removed with everything in it at the end of a test,
// read-only files and folders included.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string templ =
            (std::filesystem::temp_directory_path() / "velmor-test-XXXXXX").string();
        if (mkdtemp(templ.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = templ;
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        std::error_code ignored;
        // A folder without write or search permission would keep what is in it.
        for (std::filesystem::recursive_directory_iterator it(path_, ignored), end; it != end;
             it.increment(ignored)) {
            if (it->symlink_status(ignored).type() == std::filesystem::file_type::directory) {
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
            }
        }
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view relative) const {
        return path_ / std::string(relative);
    }

    // Writes `bytes` exactly (binary) to the file at `relative`, creating folders on the way.
    void write(std::string_view relative, std::string_view bytes) const {
        const std::filesystem::path file = *this / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    void make_folder(std::string_view relative) const {
        std::filesystem::create_directories(*this / relative);
    }
    std::string read(std::string_view relative) const {
        std::ifstream in(*this / relative, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    bool exists(std::string_view relative) const {
        return std::filesystem::exists(std::filesystem::symlink_status(*this / relative));
    }

  private:
    std::filesystem::path path_;
};

// Makes `folder` the current folder for its lifetime.
class InFolder {
  public:
    explicit InFolder(const std::filesystem::path& folder)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;
    ~InFolder() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
    }

  private:
    std::filesystem::path previous_;
};

}  // namespace velmor::testing
