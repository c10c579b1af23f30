// SPDX-License-Identifier: MIT
// pkzip writes an archive itself: every archive, line and exit status is the one it gives when
// libzip writes them all, byte for byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/hand_zip.h"
#include "support/tool_test.h"

namespace velmor::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Path of the second program, given by the build as a macro; its runs supply the expected results
// for those of kPkzip.
const std::string kPkzipLibzipOnly = VELMOR_PKZIP_LIBZIP_ONLY;

// Bytes that do not compress, the same at every run.
std::string noise(std::size_t size, unsigned seed = 1) {
    // The standard fixes the sequence std::mt19937 yields for a seed, so every platform gets the
    // same bytes; the distributions of <random> carry no such promise, hence the plain mask of the
    // low eight bits.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

// Numbers its lines from 0 and ends each with CRLF. A line with a one-digit number takes 34 bytes,
// so text_lines(10) is 340 bytes; a count of 0 gives an empty string.
std::string text_lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "line " + std::to_string(i) + " of a text that compresses\r\n";
    }
    return text;
}

// What a run leaves: its output and exit status, and every file of its folder.
struct Outcome {
    int exit_code = -1;
    std::string out;
    std::string err;
    // Keyed by bare file name. It holds the inputs and .comment as well as the archive, so an
    // input that one program alone changed or deleted counts as a difference too.
    std::map<std::string, std::string> files;
};

// pkzip's own writing gave what libzip's did: status, output, and every file byte for byte.
void expect_same(const Outcome& written, const Outcome& libzip, const std::string& what) {
    EXPECT_EQ(written.exit_code, libzip.exit_code) << what;
    EXPECT_EQ(written.out, libzip.out) << what;
    EXPECT_EQ(written.err, libzip.err) << what;
    // The loop below walks libzip's files alone, so a file that only pkzip's own run left is
    // caught by this count.
    EXPECT_EQ(written.files.size(), libzip.files.size()) << what;
    for (const auto& [name, bytes] : libzip.files) {
        // The contains() test must come first, as at() throws for a missing name. Comparing inside
        // EXPECT_TRUE keeps archives of megabytes out of the failure message.
        EXPECT_TRUE(written.files.contains(name) && written.files.at(name) == bytes)
            << what << ": " << name << " differs";
    }
}

// Makes the files of a run in its folder.
using Maker = std::function<void(const std::filesystem::path& folder)>;

// A ZIP archive records each member's modification time, so a fixed default keeps the archives
// independent of when the test runs. The time is set last because writing the file would reset it.
void put(const std::filesystem::path& folder, const std::string& name, const std::string& bytes,
         long time = 1600000000) {
    write_bytes(folder / name, bytes);
    set_file_time(folder / name, time);
}

// Gives both programs equal starting points: each run gets its own copy of one source folder, and
// what remains there afterwards becomes the Outcome to compare.
class PkzipWritingTest : public ToolTest {
  protected:
    // The files `make` made in `source` (once: an encrypted member's salt is new each time),
    // copied to `folder` and updated there by `program`, run with `options`.
    Outcome run_in(const std::string& folder, const std::string& program, const std::string& source,
                   const std::vector<std::string>& args, ProcessOptions options = {}) {
        std::filesystem::copy(at(source), at(folder),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::copy_symlinks);
        // The copies carry the time of copying, which would differ between the two runs and end up
        // in the archives, so each file gets its source's time back. Files in subfolders are not
        // covered.
        for (const auto& file : std::filesystem::directory_iterator(at(source))) {
            if (file.is_regular_file()) {
                set_file_time(at(folder) / file.path().filename(), file_time(file.path()).first);
            }
        }
        options.folder = at(folder);
        // Every run reads its standard input from .comment, so the caller must have put that file
        // in the source folder, empty if there is no comment to give.
        options.stdin_file = at(folder + "/.comment");
        const ProcessResult result = run(program, args, options);
        Outcome outcome{result.exit_code, result.out, result.err, {}};
        // Read after the program has ended, so new, changed and leftover files all show. Folders
        // are skipped, and so is whatever lies inside them.
        for (const auto& file : std::filesystem::directory_iterator(at(folder))) {
            if (file.is_regular_file()) {
                outcome.files[file.path().filename().string()] = read_bytes(file.path());
            }
        }
        return outcome;
    }
};

TEST_F(PkzipWritingTest, WritesWhatLibzipWrites) {
    // Bytes above 0x7F, escape sequences, CRLFs and a closing 0x1A: a text conversion done by one
    // of the two programs alone would change the archive's bytes.
    const std::string comment = "\xDB\xB2 THE BOARD \xB2\xDB\r\n\x1B[1mANSI\x1B[0m\r\n\x1A";
    const Maker upload = [](const std::filesystem::path& f) {
        put(f, "file_id.diz", "Old description\r\n");
        put(f, "readme.txt", text_lines(20));
        info_zip(f, {"UPLOAD.ZIP", "file_id.diz", "readme.txt"});
        // The archive holds the name in lower case while the folder ends up with it in upper case,
        // so the update meets a member whose name differs by case alone.
        std::filesystem::remove(f / "file_id.diz");
        put(f, "FILE_ID.DIZ", "New description\r\n");
    };
    const Maker middle = [](const std::filesystem::path& f) {
        put(f, "A.TXT", text_lines(50));
        put(f, "FILE_ID.DIZ", "Old\r\n");
        // Over 1.5 MiB that hardly shrink, placed after the description. The new description is
        // longer than the old five bytes, so this member has to move within the archive.
        put(f, "BIG.BIN", noise(1536 * 1024) + text_lines(20000));
        put(f, "C.TXT", "c");
        info_zip(f, {"UPLOAD.ZIP", "A.TXT", "FILE_ID.DIZ", "BIG.BIN", "C.TXT"});
        put(f, "FILE_ID.DIZ", text_lines(300));
    };
    // Info-ZIP's data descriptors, before and after the member replaced; with a password too.
    const auto descriptors = [](std::vector<std::string> options) {
        // The options are captured by copy because the returned lambda runs long after the call to
        // descriptors has ended.
        return [options](const std::filesystem::path& f) {
            put(f, "A.TXT", text_lines(30));
            put(f, "FILE_ID.DIZ", "Old\r\n");
            put(f, "B.TXT", text_lines(40));
            std::vector<std::string> args = options;
            args.insert(args.end(), {"UPLOAD.ZIP", "A.TXT", "FILE_ID.DIZ", "B.TXT"});
            info_zip(f, args);
            put(f, "FILE_ID.DIZ", "New\r\n");
        };
    };
    const Maker files = [](const std::filesystem::path& f) {
        put(f, "TEXT.TXT", text_lines(400));
        put(f, "NOISE.BIN", noise(200000));
        put(f, "EMPTY.TXT", "");
        put(f, "SAUCE.ANS", "\x1B[1mart\x1A\x01\x02\x03");
        // The DOS dates of a ZIP archive begin at 1980, so this time cannot be stored there as it
        // is, and both programs must settle on the same substitute.
        put(f, "OLD.TXT", "before 1980", 163137967);  // 1975-03-04 05:06:07 UTC
        put(f, "LIST.LST", "TEXT.TXT\r\nNOISE.BIN\r\nEMPTY.TXT\r\nSAUCE.ANS\r\nOLD.TXT\r\n");
    };
    const Maker doubled = [](const std::filesystem::path& f) {
        // With case ignored, the third name equals FILE_ID.DIZ and the first does so but for its
        // slash; X.TXT between them shows whether the order of members is kept.
        craft_archive(f / "UPLOAD.ZIP",
                      {{"file_id.diz/", ""}, {"X.TXT", "x"}, {"File_Id.Diz", "two"}});
        put(f, "FILE_ID.DIZ", "three");
    };
    const Maker commented = [](const std::filesystem::path& f) {
        write_bytes(f / "UPLOAD.ZIP",
                    hand_zip({{{"README.TXT", text_lines(10), true}}, "an old comment"}));
        put(f, "NEW.TXT", "new");
    };
    // So many members, a description amid them; Zip64's end records from 65,535 on (the end
    // record's count at its limit).
    const auto many = [](int count) {
        return [count](const std::filesystem::path& f) {
            HandZip zip;
            zip.zip64_end = count >= 65535;
            // Starts at 1 to leave room for the description: count 65534 gives 65,533 numbered
            // members plus FILE_ID.DIZ. Adding NEW.TXT then makes 65,535, the most the 16-bit
            // count of the end record can hold.
            for (int i = 1; i < count; ++i) {
                zip.members.push_back({"M" + std::to_string(i) + ".TXT", "member\r\n"});
            }
            // Lands right after M10.TXT, so count must be at least 11 for the position to exist.
            zip.members.insert(zip.members.begin() + 10, {"FILE_ID.DIZ", "Old\r\n"});
            write_bytes(f / "UPLOAD.ZIP", hand_zip(zip));
            put(f, "FILE_ID.DIZ", "New\r\n");
            put(f, "NEW.TXT", "new");
        };
    };
    // A deflated member renamed and replaced: stored where deflating gains nothing and all of it
    // fits libzip's buffer, else deflated.
    const auto renamed = [](std::string data) {
        // noise does not shrink when deflated, so its sizes 8,186 and 8,187 test both sides of the
        // buffer's limit by one byte, while text_lines(100) gains from deflating.
        return [data](const std::filesystem::path& f) {
            write_bytes(f / "UPLOAD.ZIP",
                        hand_zip({{{"file_id.diz", text_lines(10), true}, {"README.TXT", "r"}}}));
            put(f, "FILE_ID.DIZ", data);
        };
    };
    // The member after the one replaced has a local header whose name runs past the archive's end.
    const Maker cut = [](const std::filesystem::path& f) {
        std::string archive = hand_zip({{{"FILE_ID.DIZ", "Old\r\n"}, {"A.TXT", "a"}}});
        // Searching from offset 4 steps over the signature of the first local header and finds
        // that of A.TXT.
        const std::size_t second = archive.find("PK\x03\x04", 4);
        // Bytes 26 and 27 of a local header hold the name's length, low byte first, so it now
        // reads 65,535. The central directory still has the true length.
        archive[second + 26] = '\xFF';
        archive[second + 27] = '\xFF';
        write_bytes(f / "UPLOAD.ZIP", archive);
        put(f, "FILE_ID.DIZ", "New\r\n");
    };
    const struct {
        const char* what;
        Maker make;
        std::vector<std::string> args;
        // Becomes the .comment file fed to both runs; cases that leave it out get an empty
        // standard input, which is how "-z" removes a comment.
        std::string comment = {};
    } cases[] = {
        {"an upload as velmor prepares it",
         upload,
         {"-k", "UPLOAD.ZIP", "FILE_ID.DIZ", "-z"},
         comment},
        {"the description amid others, a big member after it",
         middle,
         {"UPLOAD.ZIP", "FILE_ID.DIZ", "-z"},
         comment},
        {"data descriptors", descriptors({"-fd"}), {"UPLOAD.ZIP", "FILE_ID.DIZ"}},
        {"encrypted members", descriptors({"-P", "secret"}), {"UPLOAD.ZIP", "FILE_ID.DIZ"}},
        {"a new archive from a list", files, {"NEW.ZIP", "@LIST.LST"}},
        {"a name twice and a folder entry of it", doubled, {"UPLOAD.ZIP", "FILE_ID.DIZ"}},
        {"a member added, the comment removed", commented, {"-z", "UPLOAD.ZIP", "NEW.TXT"}},
        {"the same comment again changes nothing",
         commented,
         {"-z", "UPLOAD.ZIP"},
         "an old comment"},
        {"66,000 members", many(66000), {"-k", "UPLOAD.ZIP", "FILE_ID.DIZ", "-z"}, comment},
        {"65,534 members and one more", many(65534), {"UPLOAD.ZIP", "FILE_ID.DIZ", "NEW.TXT"}},
        {"65,535 members and one more", many(65535), {"UPLOAD.ZIP", "FILE_ID.DIZ", "NEW.TXT"}},
        {"a local header past the end", cut, {"UPLOAD.ZIP", "FILE_ID.DIZ"}},
        {"renamed, empty", renamed(""), {"UPLOAD.ZIP", "FILE_ID.DIZ"}},
        {"renamed, a few bytes", renamed(noise(100)), {"UPLOAD.ZIP", "FILE_ID.DIZ"}},
        {"renamed, 8,186 bytes", renamed(noise(8186)), {"UPLOAD.ZIP", "FILE_ID.DIZ"}},
        {"renamed, 8,187 bytes", renamed(noise(8187)), {"UPLOAD.ZIP", "FILE_ID.DIZ"}},
        {"renamed, text", renamed(text_lines(100)), {"UPLOAD.ZIP", "FILE_ID.DIZ"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string source = "source" + std::to_string(n);
        const std::string own = "own" + std::to_string(n);
        // The increment sits in the last of the three names, so a case's folders share one number:
        // source0, own0 and libzip0, then source1 and so on.
        const std::string by_libzip = "libzip" + std::to_string(n++);
        folder_.make_folder(source);
        c.make(at(source));
        put(at(source), ".comment", c.comment);
        const Outcome written = run_in(own, kPkzip, source, c.args);
        const Outcome libzip = run_in(by_libzip, kPkzipLibzipOnly, source, c.args);
        expect_same(written, libzip, c.what);
        // A temporary file left by both programs would pass expect_same, so pkzip's own folder is
        // checked for one separately.
        EXPECT_THAT(names_starting_with(at(own), ".UPLOAD"), IsEmpty()) << c.what;
    }
}

// libzip is loaded only for an archive pkzip does not write itself, and what it writes then is
// what libzip writes.
TEST_F(PkzipWritingTest, LoadsLibzipOnlyForAnArchiveItDoesNotWriteItself) {
    // The closing space ends the library's name, so a longer file name that merely begins the same
    // way does not match.
    const std::string loaded = std::string("file=") + VELMOR_LIBZIP_SONAME + " ";
    const Maker upload = [](const std::filesystem::path& f) {
        write_bytes(f / "UPLOAD.ZIP", hand_zip({{{"FILE_ID.DIZ", "Old\r\n"}, {"A.TXT", "a"}}}));
        put(f, "FILE_ID.DIZ", "New\r\n");
        put(f, "caf\xC3\xA9.txt", "a name not in ASCII");
    };
    const struct {
        const char* what;
        std::vector<std::string> args;
        bool loads_libzip;
    } cases[] = {
        {"an upload", {"-k", "UPLOAD.ZIP", "FILE_ID.DIZ"}, false},
        {"a new archive", {"NEW.ZIP", "FILE_ID.DIZ"}, false},
        {"a name libzip may take for UTF-8", {"UPLOAD.ZIP", "caf\xC3\xA9.txt"}, true},
        {"no ZIP archive", {"-z", "FILE_ID.DIZ"}, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string source = "source" + std::to_string(n);
        const std::string own = "own" + std::to_string(n);
        const std::string by_libzip = "libzip" + std::to_string(n++);
        folder_.make_folder(source);
        upload(at(source));
        put(at(source), ".comment", "");
        // The log folder lies beside the run's folder, not in it, so the logs never enter the
        // files that are compared.
        folder_.make_folder(own + "-loader");
        ProcessOptions loader;
        loader.env["LD_DEBUG"] = "files";
        // Sends the loader's messages to files named after this path plus the process ID. On
        // standard error they would make the two outputs differ.
        loader.env["LD_DEBUG_OUTPUT"] = at(own + "-loader/log").string();
        const Outcome written = run_in(own, kPkzip, source, c.args, loader);
        const Outcome libzip = run_in(by_libzip, kPkzipLibzipOnly, source, c.args);
        std::string log;
        for (const auto& file : std::filesystem::directory_iterator(at(own + "-loader"))) {
            log += read_bytes(file.path());
        }
        // Proves that the loader did log. With an empty log, the cases that expect libzip not to
        // be loaded would pass without testing anything.
        ASSERT_THAT(log, HasSubstr("file=libc.so")) << c.what << ": no word of the loader";
        EXPECT_EQ(log.find(loaded) != std::string::npos, c.loads_libzip) << c.what;
        expect_same(written, libzip, c.what);
    }
}

}  // namespace
}  // namespace velmor::testing
