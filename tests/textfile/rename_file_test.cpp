// SPDX-License-Identifier: MIT
#include "textfile/rename_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "dos/file_failure.h"
#include "support/failure_kind.h"
#include "support/scratch_folder.h"
#include "textfile/open_files.h"
#include "textfile/text_reader.h"

namespace velmor {
namespace {

using testing::failure_kind;
using testing::InFolder;
using testing::ScratchFolder;

// FILE_ID.DIZ to UPLOAD.DIZ: what is left where, and the failure, if any.
TEST(RenameFileTest, ByTheDosRules) {
    const struct {
        const char* what;
        std::function<void(const ScratchFolder&)> arrange;
        const char* to = "UPLOAD.DIZ";
        std::optional<FileError> result = std::nullopt;
        const char* renamed = "UPLOAD.DIZ";  // where "desc" is afterwards
        const char* older = nullptr;         // a file that holds "older" afterwards
    } cases[] = {
        {"a new name", [](const ScratchFolder&) {}},
        {"over an older one in another case",
         [](const ScratchFolder& f) { f.write("upload.diz", "older"); }, "UPLOAD.DIZ", std::nullopt,
         "upload.diz"},
        {"into a folder", [](const ScratchFolder& f) { f.make_folder("Up"); }, "UP\\UPLOAD.DIZ",
         std::nullopt, "Up/UPLOAD.DIZ"},
        {"a second entry of the name in another case goes",
         [](const ScratchFolder& f) { f.write("file_id.diz", "older"); }},
        {"over a read-only one",
         [](const ScratchFolder& f) {
             f.write("UPLOAD.DIZ", "older");
             chmod((f / "UPLOAD.DIZ").c_str(), 0444);
         },
         "UPLOAD.DIZ", FileError::AccessDenied, "FILE_ID.DIZ", "UPLOAD.DIZ"},
        {"over a folder", [](const ScratchFolder& f) { f.make_folder("UPLOAD.DIZ"); }, "UPLOAD.DIZ",
         FileError::AccessDenied, "FILE_ID.DIZ"},
        {"to the name it has, in another case", [](const ScratchFolder&) {}, "file_id.diz",
         std::nullopt, "FILE_ID.DIZ"},
        {"into a missing folder", [](const ScratchFolder&) {}, "NOPE\\UPLOAD.DIZ",
         FileError::PathNotFound, "FILE_ID.DIZ"},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        InFolder in(folder.path());
        OpenFiles files;
        folder.write("FILE_ID.DIZ", "desc");
        c.arrange(folder);
        EXPECT_EQ(failure_kind([&] { rename_file(files, "FILE_ID.DIZ", c.to); }), c.result)
            << c.what;
        EXPECT_EQ(folder.read(c.renamed), "desc") << c.what;
        if (c.older != nullptr) {
            EXPECT_EQ(folder.read(c.older), "older") << c.what;
        }
        if (std::string(c.renamed) != "FILE_ID.DIZ") {
            EXPECT_FALSE(folder.exists("FILE_ID.DIZ")) << c.what;
            EXPECT_FALSE(folder.exists("file_id.diz")) << c.what;
        }
    }
}

TEST(RenameFileTest, AMissingOrOpenFileIsRefused) {
    ScratchFolder folder;
    InFolder in(folder.path());
    OpenFiles files;
    EXPECT_EQ(failure_kind([&] { rename_file(files, "FILE_ID.DIZ", "FILE_ID.BAK"); }),
              FileError::FileNotFound);
    folder.write("FILE_ID.DIZ", "desc");
    folder.write("FILE_ID.BAK", "older");
    for (const char* held : {"FILE_ID.DIZ", "FILE_ID.BAK"}) {
        TextReader reader = TextReader::open(files, held);
        EXPECT_EQ(failure_kind([&] { rename_file(files, "FILE_ID.DIZ", "FILE_ID.BAK"); }),
                  FileError::AlreadyOpen)
            << held;
        reader.close();
    }
    EXPECT_EQ(folder.read("FILE_ID.DIZ"), "desc");
    EXPECT_EQ(folder.read("FILE_ID.BAK"), "older");
}

}  // namespace
}  // namespace velmor
