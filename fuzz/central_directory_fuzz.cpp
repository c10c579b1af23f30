// SPDX-License-Identifier: MIT
// The reader of an archive's directory, from a buffer, against libzip: a directory it takes
// whole is one libzip opens to the same entries and comment, and a member it vouches for holds
// what libzip reads from it.
#include <zip.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/zip_buffer.h"
#include "zip/central_directory.h"
#include "zip/zip_text.h"

namespace {

// Enough members and bytes to have read them; a bomb stops here.
constexpr std::size_t kMembers = 64;
constexpr std::uint64_t kEnough = std::uint64_t{1} << 20;

// The member's bytes as libzip reads them; nothing when it cannot read them whole.
std::optional<std::string> libzip_bytes(zip_t* zip, zip_uint64_t index, std::uint64_t size) {
    const velmor::ZipFileHandle member(zip_fopen_index(zip, index, 0));
    if (!member || size > kEnough) {
        return std::nullopt;
    }
    std::string bytes;
    std::array<char, 65536> buffer{};
    zip_int64_t n = 0;
    while ((n = zip_fread(member.get(), buffer.data(), buffer.size())) > 0) {
        bytes.append(buffer.data(), static_cast<std::size_t>(n));
        if (bytes.size() > kEnough) {
            return std::nullopt;
        }
    }
    return n < 0 ? std::nullopt : std::optional(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmor;
    const ArchiveBytes bytes = fuzz::buffer_bytes(data, size);
    const std::optional<CentralDirectory> directory = read_central_directory(bytes, size);
    // pkzip's read-back counts the entries without keeping them: the same walk, the same answer.
    const std::optional<std::uint64_t> counted = plain_directory_entries(bytes, size);
    FUZZ_CHECK(counted.has_value() == directory.has_value());
    FUZZ_CHECK(!counted || *counted == directory->entries.size());
    if (!directory || size == 0) {
        return 0;
    }
    // The archive reader keeps where each entry starts and takes it again from the bytes up to
    // the next one (the last up to the directory's end): the same entry as the walk's.
    std::vector<std::uint64_t> starts;
    FUZZ_CHECK(walk_central_directory(
        bytes, size,
        [&starts](const DirectoryStep& step, DirectoryEntry&&) { starts.push_back(step.at); }));
    FUZZ_CHECK(starts.size() == directory->entries.size());
    FUZZ_CHECK(starts.empty() || starts.front() == directory->offset);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::uint64_t end =
            i + 1 < starts.size() ? starts[i + 1] : directory->offset + directory->size;
        FUZZ_CHECK(starts[i] < end);
        const std::optional<DirectoryEntry> again =
            parse_directory_entry(bytes(starts[i], static_cast<std::size_t>(end - starts[i])));
        const DirectoryEntry& entry = directory->entries[i];
        FUZZ_CHECK(again && again->name == entry.name && again->size == entry.size &&
                   again->compressed_size == entry.compressed_size && again->crc == entry.crc &&
                   again->method == entry.method && again->flags == entry.flags &&
                   again->local_header == entry.local_header && again->dos_time == entry.dos_time &&
                   again->dos_date == entry.dos_date && again->made_by == entry.made_by &&
                   again->external_attributes == entry.external_attributes);
    }
    const ZipHandle zip = fuzz::open_buffer(fuzz::buffer_source(data, size, 0), ZIP_RDONLY);
    FUZZ_CHECK(zip);
    FUZZ_CHECK(zip_get_num_entries(zip.get(), 0) ==
               static_cast<zip_int64_t>(directory->entries.size()));
    FUZZ_CHECK(raw_archive_comment(zip.get()) == directory->comment);
    for (std::size_t i = 0; i < directory->entries.size(); ++i) {
        const DirectoryEntry& entry = directory->entries[i];
        zip_stat_t st;
        zip_stat_init(&st);
        FUZZ_CHECK(zip_stat_index(zip.get(), i, ZIP_FL_ENC_RAW, &st) == 0);
        FUZZ_CHECK(st.name != nullptr && entry.name == st.name);
        FUZZ_CHECK(st.size == entry.size && st.comp_size == entry.compressed_size &&
                   st.crc == entry.crc);
        // What pkunzip takes from the entry in libzip's place: the date, system and attributes.
        FUZZ_CHECK((st.valid & ZIP_STAT_MTIME) == 0 ||
                   st.mtime == dos_time_to_time(entry.dos_time, entry.dos_date));
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        FUZZ_CHECK(zip_file_get_external_attributes(zip.get(), i, 0, &system, &attributes) == 0);
        FUZZ_CHECK(system == entry.made_by >> 8 && attributes == entry.external_attributes);
        if (i >= kMembers || entry.size > kEnough) {
            continue;
        }
        const std::optional<std::string> read = libzip_bytes(zip.get(), i, entry.size);
        std::string data;
        if (read_member_data(bytes, *directory, entry, [&data](std::string_view block) {
                data += block;
                return true;
            })) {
            // What the reader gives as whole, libzip reads, byte for byte.
            FUZZ_CHECK(read && *read == data);
        }
        for (const bool flipped : {false, true}) {
            std::string expected = read.value_or(std::string(entry.size, '\0'));
            if (flipped && !expected.empty()) {
                expected[0] = static_cast<char>(expected[0] ^ 1);
            }
            const bool holds =
                member_certainly_holds(bytes, *directory, entry, reader_of(expected));
            // What the reader vouches for, libzip reads, byte for byte.
            FUZZ_CHECK(!holds || (read && *read == expected && read->size() == entry.size));
        }
    }
    return 0;
}
