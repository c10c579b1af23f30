// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/scratch_folder.h"

namespace velmor::testing {

// The folders a run works in, entered for the fixture's lifetime: the current folder "work" (the
// archive, FILE_ID.DIZ, the listed files) with the configuration folder "cfg" beside it.
class RunFolder {
  public:
    RunFolder() : in_(work_folder(folder_)) {}

    // Writes a support file into the configuration folder.
    void config(std::string_view name, std::string_view bytes) const {
        folder_.write("cfg/" + std::string(name), bytes);
    }
    // Writes a file into the current folder.
    void work(std::string_view name, std::string_view bytes) const {
        folder_.write("work/" + std::string(name), bytes);
    }
    // A file of the current folder; nothing when it is missing.
    std::optional<std::string> work_file(std::string_view name) const {
        if (!folder_.exists("work/" + std::string(name))) {
            return std::nullopt;
        }
        return folder_.read("work/" + std::string(name));
    }
    std::filesystem::path work_path(std::string_view name) const {
        return folder_ / ("work/" + std::string(name));
    }
    std::filesystem::path config_path(std::string_view name) const {
        return folder_ / ("cfg/" + std::string(name));
    }
    // The scratch folder that holds both, for what lies beside them.
    const ScratchFolder& scratch() const { return folder_; }

  private:
    static std::filesystem::path work_folder(const ScratchFolder& folder) {
        folder.make_folder("work");
        folder.make_folder("cfg");
        return folder / "work";
    }

    ScratchFolder folder_;
    InFolder in_;
};

}  // namespace velmor::testing
