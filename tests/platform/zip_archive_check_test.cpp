#include "platform/zip_archive_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/listed_files.h"
#include "support/scratch_folder.h"
#include "support/zip_stand_in.h"

namespace velmor {
namespace {

using testing::InFolder;
using testing::ScratchFolder;
using testing::write_zip;
using testing::ZipContents;
using Kind = ArchiveShortfall::Kind;

// A current folder with UPLOAD.ZIP holding a description, a comment and a listed file.
class ZipArchiveCheckTest : public ::testing::Test {
  protected:
    ZipArchiveCheckTest() : in_(folder_.path()) {
        folder_.write("board.nfo", "Board\r\n");
        folder_.write("INSERT.LST", "BOARD.NFO\r\n");
        archive(
            {{{"README.TXT", "Read me"}, {"FILE_ID.DIZ", "Desc\r\n"}, {"BOARD.NFO", "Board\r\n"}},
             "Comment"});
    }

    void archive(const ZipContents& contents) const { write_zip(folder_ / "UPLOAD.ZIP", contents); }
    std::optional<ArchiveShortfall> shortfall(const ArchiveExpectation& expected,
                                              const std::string& name = "upload.zip") {
        return check_.shortfall(name, expected);
    }

    ScratchFolder folder_;
    InFolder in_;
    ZipArchiveCheck check_;
    const ArchiveExpectation all_ = {"FILE_ID.DIZ", "Desc\r\n", "Comment", "INSERT.LST", ""};
};

TEST_F(ZipArchiveCheckTest, AnArchiveThatHoldsAllOfItHasNoShortfall) {
    EXPECT_EQ(shortfall(all_), std::nullopt);
    EXPECT_EQ(shortfall(all_, "..\\" + folder_.path().filename().string() + "\\Upload.Zip"),
              std::nullopt);
    // Only what is asked for is looked at.
    EXPECT_EQ(shortfall({"FILE_ID.DIZ", "Desc\r\n", std::nullopt, std::nullopt, ""}), std::nullopt);
    // A member name in another case is the same member.
    archive({{{"file_id.diz", "Desc\r\n"}}, ""});
    EXPECT_EQ(shortfall({"FILE_ID.DIZ", "Desc\r\n", "", std::nullopt, ""}), std::nullopt);
}

TEST_F(ZipArchiveCheckTest, EachShortfall) {
    const struct {
        const char* what;
        ZipContents contents;
        ArchiveShortfall shortfall;
    } cases[] = {
        {"no description", {{{"README.TXT", "Read me"}}, "Comment"}, {Kind::MemberMissing, ""}},
        {"the old description",
         {{{"FILE_ID.DIZ", "Old\r\n"}}, "Comment"},
         {Kind::MemberMissing, ""}},
        {"the description cut short",
         {{{"FILE_ID.DIZ", "Desc\r"}}, "Comment"},
         {Kind::MemberMissing, ""}},
        {"the description twice",
         {{{"FILE_ID.DIZ", "Desc\r\n"}, {"file_id.diz", "Desc\r\n"}}, "Comment"},
         {Kind::MemberRepeated, "2"}},
        {"no comment",
         {{{"FILE_ID.DIZ", "Desc\r\n"}, {"BOARD.NFO", "Board\r\n"}}, ""},
         {Kind::CommentMissing, ""}},
        {"another comment",
         {{{"FILE_ID.DIZ", "Desc\r\n"}, {"BOARD.NFO", "Board\r\n"}}, "Old"},
         {Kind::CommentMissing, ""}},
        {"no listed file",
         {{{"FILE_ID.DIZ", "Desc\r\n"}}, "Comment"},
         {Kind::ListedMissing, "BOARD.NFO"}},
        {"the listed file as it was",
         {{{"FILE_ID.DIZ", "Desc\r\n"}, {"BOARD.NFO", "Old"}}, "Comment"},
         {Kind::ListedMissing, "BOARD.NFO"}},
    };
    for (const auto& c : cases) {
        archive(c.contents);
        EXPECT_EQ(shortfall(all_), c.shortfall) << c.what;
    }
}

TEST_F(ZipArchiveCheckTest, AnArchiveGoneOrNoArchive) {
    std::filesystem::remove(folder_ / "UPLOAD.ZIP");
    EXPECT_FALSE(check_.archive_exists("UPLOAD.ZIP"));
    EXPECT_EQ(shortfall(all_), (ArchiveShortfall{Kind::Gone, ""}));
    folder_.make_folder("UPLOAD.ZIP");
    EXPECT_FALSE(check_.archive_exists("UPLOAD.ZIP")) << "a folder is no archive";

    std::filesystem::remove(folder_ / "UPLOAD.ZIP");
    folder_.write("UPLOAD.ZIP", "not an archive at all");
    EXPECT_TRUE(check_.archive_exists("UPLOAD.ZIP"));
    EXPECT_EQ(shortfall(all_), (ArchiveShortfall{Kind::Unreadable, "Not a zip archive"}));
}

// Read-only: a check changes nothing, and a read-only archive is read as any other.
TEST_F(ZipArchiveCheckTest, TheArchiveIsOnlyRead) {
    ::chmod((folder_ / "UPLOAD.ZIP").c_str(), 0444);
    const std::string before = folder_.read("UPLOAD.ZIP");
    const auto modified = std::filesystem::last_write_time(folder_ / "UPLOAD.ZIP");
    EXPECT_EQ(shortfall(all_), std::nullopt);
    EXPECT_EQ(folder_.read("UPLOAD.ZIP"), before);
    EXPECT_EQ(std::filesystem::last_write_time(folder_ / "UPLOAD.ZIP"), modified);
}

TEST_F(ZipArchiveCheckTest, AListThatCannotBeRead) {
    std::filesystem::remove(folder_ / "INSERT.LST");
    EXPECT_EQ(shortfall(all_), (ArchiveShortfall{Kind::ListUnreadable, "File not found"}));
}

// The files of an @LIST as the archiver takes them.
TEST(ListedFiles, AsTheArchiverTakesThem) {
    ScratchFolder folder;
    const InFolder in(folder.path());
    folder.write("a.txt", "a");
    folder.write("B.TXT", "b");
    folder.write("notes.doc", "n");
    folder.write("sub/a.txt", "sub a");
    folder.make_folder("dir.txt");
    folder.write("UPLOAD.ZIP", "archive");
    folder.write("old\\notes.bak", "a Linux name that holds a backslash");
    std::filesystem::create_symlink("notes.doc", folder / "link.doc");
    struct stat archive {};
    ASSERT_EQ(stat((folder / "UPLOAD.ZIP").c_str(), &archive), 0);

    const struct {
        const char* what;
        const char* list;
        std::vector<std::pair<std::string, std::string>> files;  // member, host path
    } cases[] = {
        {"names in any case, blanks around them, line ends of all kinds",
         "  A.TXT \r\n\r\nb.txt\nNOTES.DOC\r",
         {{"A.TXT", "a.txt"}, {"B.TXT", "B.TXT"}, {"NOTES.DOC", "notes.doc"}}},
        {"a Ctrl-Z ends the list",
         "A.TXT\r\n\x1a"
         "B.TXT\r\n",
         {{"A.TXT", "a.txt"}}},
        {"wildcards over files only, in byte order",
         "*.TXT",
         {{"B.TXT", "B.TXT"}, {"A.TXT", "a.txt"}}},
        {"the same file twice, a link to one named before",
         "notes.doc\r\nNOTES.DOC\r\nLINK.DOC\r\n",
         {{"NOTES.DOC", "notes.doc"}}},
        {"the later of two files of one member name",
         "A.TXT\r\nSUB\\A.TXT\r\n",
         {{"A.TXT", "sub/a.txt"}}},
        {"the member of a name with a backslash in it, as the archiver makes it",
         "*.BAK",
         {{"NOTES.BAK", "old\\notes.bak"}}},
        {"no file, a folder, a bad name and the archive itself",
         "GONE.TXT\r\nDIR.TXT\r\nA<B.TXT\r\nUPLOAD.ZIP\r\n",
         {}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> got;
        for (const ListedFile& file : listed_files(c.list, archive.st_dev, archive.st_ino)) {
            got.emplace_back(file.member, file.path.string());
        }
        EXPECT_EQ(got, c.files) << c.what;
    }
}

}  // namespace
}  // namespace velmor
