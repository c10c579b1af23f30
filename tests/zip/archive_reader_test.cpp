// SPDX-License-Identifier: MIT
#include "zip/archive_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "posix/posix_io.h"
#include "support/hand_zip.h"
#include "support/scratch_folder.h"
#include "support/zip_bytes.h"

namespace velmor {
namespace {

using testing::HandMember;

struct Read {
    std::string bytes;
    std::string failure;
    int restarts = 0;
};

Read read_member(const std::string& archive, std::size_t index, ArchiveReader::Reading reading) {
    const testing::ScratchFolder folder;
    folder.write("A.ZIP", archive);
    const UniqueFd fd(open((folder / "A.ZIP").c_str(), O_RDONLY | O_CLOEXEC));
    ArchiveReader reader(fd.get(), "A.ZIP", reading);
    EXPECT_TRUE(reader.plain() || reader.open_libzip()) << reader.open_failure();
    Read got;
    got.failure = reader.read(
        index, [&](const char* data, std::size_t size) { got.bytes.append(data, size); },
        [&] {
            got.bytes.clear();
            ++got.restarts;
        });
    return got;
}

// A member comes out whole and of its CRC, or not at all, whichever reader takes it: the plain
// reader, or libzip after the plain one gave up, or libzip alone.
TEST(ArchiveReader, GivesAMembersBytesOnlyWhenTheirCrcHolds) {
    const std::string text = "A fine program\r\nfor all\r\n";
    const HandMember other{.name = "README.TXT", .data = "read me\r\n"};
    const HandMember deflated{.name = "FILE_ID.DIZ", .data = text, .deflated = true};
    const std::string good = testing::hand_zip({.members = {other, deflated}});
    const std::string damaged = testing::with_member_damaged(good, "FILE_ID.DIZ");
    for (const auto reading :
         {ArchiveReader::Reading::PlainFirst, ArchiveReader::Reading::LibzipOnly}) {
        const bool plain = reading == ArchiveReader::Reading::PlainFirst;
        const Read whole = read_member(good, 1, reading);
        EXPECT_EQ(whole.failure, "") << plain;
        EXPECT_EQ(whole.bytes, text) << plain;
        EXPECT_EQ(whole.restarts, 0) << plain;

        const Read broken = read_member(damaged, 1, reading);
        EXPECT_NE(broken.failure, "") << plain;  // libzip's words for a wrong CRC
        // The plain reader gave up and libzip read it again from its start.
        EXPECT_EQ(broken.restarts, plain ? 1 : 0);
    }
}

// The reader keeps no member's entry but reads it again from the directory: asked about members
// out of order, between reads of their data, across a directory larger than the blocks it is
// read in, each member is still its own (name, sizes, CRC, origin, bytes).
TEST(ArchiveReader, GivesEachMemberItsOwnEntryAskedInAnyOrder) {
    std::vector<HandMember> members;
    for (int i = 0; i < 1500; ++i) {
        HandMember& member = members.emplace_back();
        member.name = "DIR" + std::to_string(i % 7) + "/" +
                      std::string(static_cast<std::size_t>(1 + i % 50), 'N') + std::to_string(i);
        member.data = std::string(static_cast<std::size_t>(i % 13), 'd') + std::to_string(i);
        member.deflated = i % 2 == 0;
        member.zip64 = i % 5 == 0;
        if (i % 3 == 0) {
            member.extra = testing::extra_field(0x5455, std::string(9, static_cast<char>(i)));
        }
    }
    const testing::ScratchFolder folder;
    folder.write("A.ZIP", testing::hand_zip({.members = members}));
    const UniqueFd fd(open((folder / "A.ZIP").c_str(), O_RDONLY | O_CLOEXEC));
    ArchiveReader reader(fd.get(), "A.ZIP");
    ASSERT_TRUE(reader.plain());
    ASSERT_EQ(reader.count(), 1500);
    for (const std::size_t i : {0UL, 1499UL, 3UL, 750UL, 2UL, 1499UL, 1498UL, 0UL, 1000UL, 1UL}) {
        const HandMember& member = members[i];
        EXPECT_EQ(reader.name(i), member.name) << i;
        const auto st = std::get<MemberStat>(reader.stat(i));
        EXPECT_EQ(st.size, member.data.size()) << i;
        EXPECT_EQ(st.method, member.deflated ? 8 : 0) << i;
        EXPECT_EQ(reader.origin(i).first, 0) << i;
        std::string bytes;
        EXPECT_EQ(reader.read(
                      i, [&](const char* data, std::size_t size) { bytes.append(data, size); },
                      [&] { bytes.clear(); }),
                  "")
            << i;
        EXPECT_EQ(bytes, member.data) << i;
        EXPECT_EQ(reader.raw_name(i), member.name) << i;
    }
}

// A directory that is gone by the time a member is asked about (the archive was written over
// while it was read) gives no member at all: no name to write, no stat, no bytes. (The directory
// is larger than what the reader keeps of a small archive, which it would go on giving.)
TEST(ArchiveReader, TellsAnArchiveChangedUnderItAndGivesNothingOfIt) {
    std::vector<HandMember> members;
    for (int i = 0; i < 400; ++i) {
        members.push_back({.name = "A MEMBER OF A LONGER NAME " + std::to_string(i) + ".TXT",
                           .data = "A fine program\r\n"});
    }
    const std::string archive = testing::hand_zip({.members = members});
    const testing::ScratchFolder folder;
    folder.write("A.ZIP", archive);
    const UniqueFd fd(open((folder / "A.ZIP").c_str(), O_RDONLY | O_CLOEXEC));
    ArchiveReader reader(fd.get(), "A.ZIP");
    ASSERT_TRUE(reader.plain());
    folder.write("A.ZIP", std::string(archive.size(), '\0'));  // the same file, written over

    for (const std::size_t i : {0UL, 399UL}) {
        EXPECT_EQ(reader.name(i), "") << i;
        const std::variant<MemberStat, std::string> st = reader.stat(i);
        ASSERT_TRUE(std::holds_alternative<std::string>(st)) << i;
        EXPECT_EQ(std::get<std::string>(st), "the archive changed while it was read");
        std::string bytes;
        EXPECT_EQ(reader.read(
                      i, [&](const char* data, std::size_t size) { bytes.append(data, size); },
                      [&] { bytes.clear(); }),
                  "the archive changed while it was read");
        EXPECT_EQ(bytes, "") << i;
    }
}

}  // namespace
}  // namespace velmor
