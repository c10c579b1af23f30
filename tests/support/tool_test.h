// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/scratch_folder.h"
#include "support/tool_process.h"
#include "support/zip_probe.h"

namespace velmor::testing {

// A scratch folder to run the companion commands in.
class ToolTest : public ::testing::Test {
  protected:
    std::filesystem::path at(const std::string& name) const { return folder_ / name; }
    // Folders named in the path are created on the way, and an existing file is replaced.
    void write(const std::string& name, const std::string& bytes) const {
        folder_.write(name, bytes);
    }
    std::string read(const std::string& name) const { return read_bytes(at(name)); }

    // The program's path becomes argv[0], followed by the arguments; no shell splits or expands
    // them. options is taken by value so that its folder can be filled in here.
    ProcessResult run(const std::string& program, const std::vector<std::string>& args,
                      ProcessOptions options = {}) const {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        // Only an empty folder is replaced, so a test can still choose another current folder.
        if (options.folder.empty()) {
            options.folder = folder_.path();
        }
        return run_process(argv, options);
    }
    ProcessResult pkzip(const std::vector<std::string>& args,
                        const std::optional<std::string>& stdin_name = std::nullopt) const {
        ProcessOptions options;
        if (stdin_name) {
            // The name is taken within the scratch folder; without one, standard input is
            // /dev/null.
            options.stdin_file = at(*stdin_name);
        }
        return run(kPkzip, args, options);
    }
    ProcessResult pkunzip(const std::vector<std::string>& args) const {
        return run(kPkunzip, args);
    }

    // GoogleTest builds a new fixture object for each test, so no files carry over from one test
    // to the next.
    ScratchFolder folder_;
};

}  // namespace velmor::testing
