// SPDX-License-Identifier: MIT
#include "zip/central_directory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "posix/posix_io.h"
#include "support/hand_zip.h"
#include "support/scratch_folder.h"
#include "support/zip_bytes.h"
#include "support/zip_stand_in.h"
#include "zip/block_cache.h"
#include "zip/zip_handles.h"

namespace velmor {
namespace {

using testing::extra_field;
using testing::hand_zip;
using testing::HandMember;
using testing::HandZip;

ArchiveBytes bytes_of(const std::string& archive) {
    return [&archive](std::uint64_t offset, std::size_t length) {
        return offset >= archive.size() ? std::string()
                                        : archive.substr(static_cast<std::size_t>(offset), length);
    };
}

std::optional<CentralDirectory> read(const std::string& archive) {
    return read_central_directory(bytes_of(archive), archive.size());
}

// What libzip makes of the same bytes: the entries (name raw, sizes, CRC) and the comment.
struct LibzipView {
    std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t, std::uint32_t>> entries;
    std::string comment;
};

std::optional<LibzipView> libzip_view(const std::string& archive) {
    zip_error_t error;
    zip_error_init(&error);
    ZipSourceHandle source(zip_source_buffer_create(archive.data(), archive.size(), 0, &error));
    const ZipHandle zip = open_zip(std::move(source), ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!zip) {
        return std::nullopt;
    }
    LibzipView view;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip.get(), 0); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        EXPECT_EQ(zip_stat_index(zip.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st), 0);
        view.entries.emplace_back(st.name, st.size, st.comp_size, st.crc);
    }
    int length = 0;
    const char* comment = zip_get_archive_comment(zip.get(), &length, ZIP_FL_ENC_RAW);
    view.comment = comment == nullptr ? "" : std::string(comment, static_cast<std::size_t>(length));
    return view;
}

// `bytes` with `value` written over `width` bytes at `at` (from the end when negative).
std::string with_field(std::string bytes, long at, std::uint64_t value, int width) {
    std::string put;
    testing::put_le(put, value, width);
    const auto from =
        at < 0 ? bytes.size() - static_cast<std::size_t>(-at) : static_cast<std::size_t>(at);
    bytes.replace(from, put.size(), put);
    return bytes;
}

const std::string kText = "a line that repeats\r\na line that repeats\r\na line that repeats\r\n";

HandZip two_members() {
    return {{{"README.TXT", "Read me"}, {"FILE_ID.DIZ", kText, true}}, ""};
}

std::string libzip_written() {
    testing::ScratchFolder folder;
    testing::write_zip(folder / "A.ZIP",
                       {{{"README.TXT", "Read me"}, {"DOCS/B.TXT", kText}}, "Comment\r\n"});
    return folder.read("A.ZIP");
}

// Where the directory of a hand-made archive starts.
std::size_t directory_of(const std::string& archive) {
    return archive.find("PK\x01\x02");
}

// Archives the reader takes whole: what it gives is what libzip gives.
TEST(CentralDirectory, APlainArchiveAsLibzipReadsIt) {
    HandZip zip64 = two_members();
    zip64.zip64_end = true;
    for (HandMember& member : zip64.members) {
        member.zip64 = true;
    }
    HandZip utf8_ascii = two_members();
    utf8_ascii.members[0].flags = 0x0800;
    HandZip other_fields = two_members();
    other_fields.members[1].extra =
        extra_field(0x5455, std::string("\x03\0\0\0\0", 5)) +
        extra_field(0x7875, std::string("\x01\x04\0\0\0\0\x04\0\0\0\0", 11));
    HandZip cp437 = {{{"\x8e\x84.TXT", "CP437 name"}}, "\x1b[1mart\x1a\r\n"};
    const struct {
        const char* what;
        std::string archive;
    } cases[] = {
        {"stored and deflated", hand_zip(two_members())},
        {"written by libzip, with a comment", libzip_written()},
        {"no members", hand_zip({})},
        {"Zip64 entries and end record", hand_zip(zip64)},
        {"the UTF-8 flag on an ASCII name", hand_zip(utf8_ascii)},
        {"extra fields of other kinds", hand_zip(other_fields)},
        {"a CP437 name and a comment of art", hand_zip(cp437)},
    };
    for (const auto& c : cases) {
        const std::optional<CentralDirectory> directory = read(c.archive);
        const std::optional<LibzipView> libzip = libzip_view(c.archive);
        ASSERT_TRUE(directory.has_value()) << c.what;
        ASSERT_TRUE(libzip.has_value()) << c.what;
        EXPECT_EQ(directory->comment, libzip->comment) << c.what;
        ASSERT_EQ(directory->entries.size(), libzip->entries.size()) << c.what;
        for (std::size_t i = 0; i < libzip->entries.size(); ++i) {
            const DirectoryEntry& entry = directory->entries[i];
            EXPECT_EQ(std::tuple(entry.name, entry.size, entry.compressed_size, entry.crc),
                      libzip->entries[i])
                << c.what << ", entry " << i;
            EXPECT_LT(entry.local_header, directory->offset) << c.what;
        }
    }
}

TEST(CentralDirectory, EachEntryAsStored) {
    HandZip zip = two_members();
    zip.members[1].zip64 = true;
    zip.members[1].flags = 0x0002;
    const std::string archive = hand_zip(zip);
    const std::optional<CentralDirectory> directory = read(archive);
    ASSERT_TRUE(directory.has_value());
    ASSERT_EQ(directory->entries.size(), 2U);
    const DirectoryEntry& second = directory->entries[1];
    EXPECT_EQ(second.method, 8);
    EXPECT_EQ(second.flags, 0x0002);
    EXPECT_EQ(second.size, kText.size());
    EXPECT_EQ(second.local_header, archive.find("PK\x03\x04", 1));
    EXPECT_EQ(directory->entries[0].method, 0);
    EXPECT_EQ(directory->entries[0].local_header, 0U);
    EXPECT_EQ(directory->offset, directory_of(archive));
}

// Anything the reader does not take whole or that libzip takes in a way of its own: the caller
// asks libzip.
TEST(CentralDirectory, WhatItDoesNotFullyUnderstandItSaysSo) {
    const std::string plain = hand_zip(two_members());
    const std::size_t directory = directory_of(plain);
    const auto with_member = [](HandMember member) {
        HandZip zip = two_members();
        zip.members.push_back(std::move(member));
        return hand_zip(zip);
    };
    const std::string unicode_name = "\xc3\x84.TXT";
    const auto name_crc = crc32(0, reinterpret_cast<const Bytef*>("A.TXT"), 5);
    std::string unicode_path = "\x01";
    testing::put_le(unicode_path, name_crc, 4);
    unicode_path += unicode_name;
    HandZip zip64_disagrees = two_members();
    zip64_disagrees.zip64_end = true;
    HandZip zip64_field_missing = two_members();
    zip64_field_missing.members[0].zip64 = true;
    std::string missing = hand_zip(zip64_field_missing);
    missing.replace(missing.find(std::string("\x01\x00\x18\x00", 4), directory_of(missing)), 2,
                    "\x99\x99");
    const struct {
        const char* what;
        std::string archive;
    } cases[] = {
        {"a NUL in a name", with_member({std::string("A\0B.TXT", 7), "x"})},
        {"a Unicode path field",
         with_member({"A.TXT", "x", false, 0, extra_field(0x7075, unicode_path)})},
        {"a Unicode comment field",
         with_member({"A.TXT", "x", false, 0, extra_field(0x6375, unicode_path)})},
        {"the UTF-8 flag on bytes that are not ASCII",
         with_member({"\x8e.TXT", "x", false, 0x0800})},
        {"the UTF-8 flag on a control character", with_member({"A\x0c.TXT", "x", false, 0x0800})},
        {"an AES entry", testing::with_member_method(plain, "README.TXT", 99)},
        {"an extra field cut short",
         with_member({"A.TXT", "x", false, 0, std::string("\x55\x54\x09\x00\x01", 5)})},
        {"an empty name", with_member({"", "x"})},
        {"a Zip64 field missing", missing},
        {"an end record counting one more", with_field(with_field(plain, -12, 3, 2), -14, 3, 2)},
        {"an end record of another disk", with_field(plain, -18, 1, 2)},
        {"a directory offset one short", with_field(plain, -6, directory - 1, 4)},
        {"bytes after the end record", plain + "junk"},
        {"a comment cut short", with_field(plain, -2, 10, 2)},
        {"a second end record in the comment",
         hand_zip({two_members().members, std::string("PK\x05\x06", 4) + std::string(18, '\0')})},
        {"a Zip64 end record the end record does not agree with",
         with_field(with_field(hand_zip(zip64_disagrees), -12, 7, 2), -14, 7, 2)},
        {"a local header after the directory",
         with_field(plain, static_cast<long>(directory) + 42, directory + 1, 4)},
        {"cut short", plain.substr(0, plain.size() / 2)},
        {"no archive", "not an archive at all, not even close"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(read(c.archive).has_value()) << c.what;
    }
}

// The bytes of a member are told by the reader only when it is sure.
TEST(CentralDirectory, AMemberCertainlyHoldsItsBytes) {
    const std::string plain = hand_zip(two_members());
    const auto holds = [](const std::string& archive, std::size_t index, std::string expected) {
        const std::optional<CentralDirectory> directory = read(archive);
        if (!directory) {
            ADD_FAILURE() << "no directory";
            return false;
        }
        return member_certainly_holds(bytes_of(archive), *directory, directory->entries[index],
                                      reader_of(expected));
    };
    HandZip encrypted = two_members();
    encrypted.members[1].flags = 0x0001;
    HandZip empty = {{{"EMPTY.TXT", "", true}}, ""};
    std::string broken_header = plain;
    broken_header[plain.find("PK\x03\x04", 1) + 3] = 5;
    const struct {
        const char* what;
        std::string archive;
        std::size_t index;
        std::string expected;
        bool holds;
    } cases[] = {
        {"stored", plain, 0, "Read me", true},
        {"deflated", plain, 1, kText, true},
        {"deflated, nothing in it", hand_zip(empty), 0, "", true},
        {"written by libzip", libzip_written(), 1, kText, true},
        {"one byte other", plain, 1, kText.substr(0, 10) + "X" + kText.substr(11), false},
        {"fewer bytes expected", plain, 0, "Read", false},
        {"a CRC that does not fit",
         with_field(plain, static_cast<long>(directory_of(plain)) + 16, 0, 4), 0, "Read me", false},
        {"damaged, deflated", testing::with_member_damaged(plain, "FILE_ID.DIZ"), 1, kText, false},
        {"another method", testing::with_member_method(plain, "FILE_ID.DIZ", 14), 1, kText, false},
        {"encrypted", hand_zip(encrypted), 1, kText, false},
        {"no local header where the entry says", broken_header, 1, kText, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(holds(c.archive, c.index, c.expected), c.holds) << c.what;
    }
}

// A member's data comes out as stored, and is said to be whole only when it is.
TEST(CentralDirectory, ReadsAMembersData) {
    const std::string plain = hand_zip(two_members());
    const auto data_of = [](const std::string& archive, std::size_t index,
                            std::size_t stop_after = 0) -> std::optional<std::string> {
        const std::optional<CentralDirectory> directory = read(archive);
        if (!directory) {
            ADD_FAILURE() << "no directory";
            return std::nullopt;
        }
        std::string got;
        std::size_t blocks = 0;
        const bool whole = read_member_data(bytes_of(archive), *directory,
                                            directory->entries[index], [&](std::string_view data) {
                                                got += data;
                                                return ++blocks != stop_after;
                                            });
        return whole ? std::optional<std::string>(got) : std::nullopt;
    };
    const std::string large(200000, 'x');
    const std::string large_zip = hand_zip({{{"LARGE.TXT", large, true}, {"RAW.TXT", large}}});
    const std::size_t second = plain.find("PK\x01\x02", directory_of(plain) + 4);
    const struct {
        const char* what;
        std::string archive;
        std::size_t index;
        std::size_t stop_after;
        std::optional<std::string> data;
    } cases[] = {
        {"stored", plain, 0, 0, "Read me"},
        {"deflated", plain, 1, 0, kText},
        {"deflated, in many blocks", large_zip, 0, 0, large},
        {"stored, in many blocks", large_zip, 1, 0, large},
        {"stopped by the sink", large_zip, 0, 1, std::nullopt},
        {"a wrong CRC", with_field(plain, static_cast<long>(second) + 16, 0, 4), 1, 0,
         std::nullopt},
        {"damaged", testing::with_member_damaged(plain, "FILE_ID.DIZ"), 1, 0, std::nullopt},
        {"its stream longer than stated",
         with_field(plain, static_cast<long>(second) + 24, kText.size() - 1, 4), 1, 0,
         std::nullopt},
        {"its stream cut short", with_field(plain, static_cast<long>(second) + 20, 5, 4), 1, 0,
         std::nullopt},
        {"another method", testing::with_member_method(plain, "FILE_ID.DIZ", 14), 1, 0,
         std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(data_of(c.archive, c.index, c.stop_after), c.data) << c.what;
    }
}

// Reads of a file in any order and size give its bytes, however the block read ahead lies.
TEST(CentralDirectory, AFileReadInPieces) {
    testing::ScratchFolder folder;
    std::string content;
    for (int i = 0; content.size() < 40000; ++i) {
        content += std::to_string(i * 7919) + ",";
    }
    folder.write("A.ZIP", content);
    const UniqueFd fd(open((folder / "A.ZIP").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    const ArchiveBytes read_at = file_bytes(fd.get());
    const std::size_t size = content.size();
    const std::pair<std::uint64_t, std::size_t> reads[] = {
        {0, 30},         {30, 10},        {16000, 1000}, {16380, 30},      {100, 20},
        {0, 20000},      {size - 10, 30}, {size, 4},     {size + 100, 30}, {5, 0},
        {size - 30, 30}, {20000, 16384},  {30000, 30},   {29990, 16000},   {size - 5000, 10}};
    for (const auto& [offset, length] : reads) {
        EXPECT_EQ(read_at(offset, length),
                  offset >= size ? "" : content.substr(static_cast<std::size_t>(offset), length))
            << offset << ", " << length;
    }
    // A copy reads the same.
    const ArchiveBytes copy = read_at;
    EXPECT_EQ(copy(12345, 100), content.substr(12345, 100));
}

}  // namespace
}  // namespace velmor
