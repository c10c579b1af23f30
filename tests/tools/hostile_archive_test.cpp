// SPDX-License-Identifier: MIT
// Hostile archives and callers, as a board sees them, through pkzip and pkunzip: each one is
// refused or handled, the archive is left byte for byte unless it was updated, and no partial
// file stays behind.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "posix/posix_io.h"
#include "support/tool_test.h"

namespace velmor::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Matcher;

// The user the tool runs as in the as_other_user cases when the tests themselves run as root.
constexpr uid_t kNobody = 65534;

// Declared ahead because HostileCase takes the fixture in its functions, while the fixture takes
// HostileCase as its parameter type.
class HostileArchiveTest;

// One row of the table: make prepares the folder, command runs once, the common checks follow and
// check comes last. The defaults describe a silent success: exit code 0, nothing on standard error
// and the archive unchanged.
struct HostileCase {
    // Becomes part of the test's name, so it must be unique and hold only letters and digits.
    std::string name;
    // Lays out UPLOAD.ZIP (and whatever else the case needs) in the folder.
    std::function<void(HostileArchiveTest&)> make;
    std::vector<std::string> command;  // "pkzip" or "pkunzip", then its arguments
    int exit_code = 0;
    std::vector<Matcher<std::string>> errors{};  // the lines on standard error
    bool updated = false;                        // pkzip changed the archive (else: byte for byte)
    // What else must hold afterwards.
    std::function<void(HostileArchiveTest&)> check = nullptr;
    // Changes the user only when the tests run as root. Otherwise make must set modes that keep
    // the caller itself from writing.
    bool as_other_user = false;  // run by someone who may write the folder, not the archive
};

// The cases are lambdas outside the class, so the helpers they call, and lock_, have to be public
// here.
class HostileArchiveTest : public ToolTest, public ::testing::WithParamInterface<HostileCase> {
  public:
    using ToolTest::at;
    using ToolTest::pkunzip;
    using ToolTest::read;
    using ToolTest::write;
    const ScratchFolder& folder() const { return folder_; }

    // Zips from inside src so that the members carry no folder in their names, and puts the
    // archive one level up, in the scratch folder. The options go before the archive's name. src
    // is removed afterwards, so a FILE_ID.DIZ found later is not one of the sources.
    void info_zip_upload(const std::vector<std::string>& options = {}) {
        folder_.make_folder("src");
        write("src/FILE_ID.DIZ", "Old description, old description, old description\r\n");
        write("src/README.TXT", "Read me\r\n");
        std::vector<std::string> args = options;
        args.insert(args.end(), {"../UPLOAD.ZIP", "FILE_ID.DIZ", "README.TXT"});
        info_zip(at("src"), args);
        std::filesystem::remove_all(at("src"));
    }
    void new_description() { write("FILE_ID.DIZ", "New description\r\n"); }
    // FILE_ID.DIZ a link to /etc/passwd, as zip -y stores it, beside a file; LINK.ZIP a crafted
    // link.
    void link_archive() {
        // The -y option stores the link itself rather than the file it points to. remove_all then
        // deletes the link and does not follow it. The crafted LINK.ZIP is for a second run, made
        // by the case's own check.
        folder_.make_folder("src");
        write("src/SECRET.TXT", "secret");
        std::filesystem::create_symlink("/etc/passwd", at("src/FILE_ID.DIZ"));
        info_zip(at("src"), {"-y", "../UPLOAD.ZIP", "FILE_ID.DIZ", "SECRET.TXT"});
        std::filesystem::remove_all(at("src"));
        craft_archive(at("LINK.ZIP"), {{"LINK2.TXT", "/etc/passwd", true}});
    }
    void expect_missing(const std::vector<std::string>& names) const {
        for (const std::string& name : names) {
            EXPECT_FALSE(folder_.exists(name)) << name;
        }
    }
    // Searches the subfolders too, as a temporary file may lie beside a target there. Any name
    // that contains one of the two markers counts, wherever in the name it stands.
    std::vector<std::string> partial_files() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.path())) {
            const std::string name = entry.path().filename().string();
            if (name.find(".pkzip-") != std::string::npos ||
                name.find(".pkunzip-") != std::string::npos) {
                found.push_back(name);
            }
        }
        return found;
    }

    // A flock lock lasts while its descriptor is open. Kept in the fixture, it outlives make and
    // is still held while the tool runs.
    UniqueFd lock_;  // held by "another update"
};

// FILE_ID.DIZ as pkunzip is asked for it, under a name that holds a NUL.
const std::string kNulName("FILE_ID.DIZ\0hidden", 18);

// Info-ZIP's Unicode path field: version 1, the CRC of the stored name, the name libzip shows.
std::string unicode_path_field(const std::string& stored_name, const std::string& shown) {
    // The CRC ties the field to the stored name: a reader ignores the field when the two do not
    // agree.
    const std::uint32_t crc = crc32_of(stored_name);
    std::string data(1, '\x01');
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first, as ZIP stores its numbers: a CRC of 0x12345678 gives 78 56 34 12. The
        // shift binds tighter than the mask, so each pass keeps one byte.
        data.push_back(static_cast<char>(crc >> (8 * i) & 0xFF));
    }
    return extra_field(0x7075, data + shown);
}

// Builds the table when the tests are registered. The lambdas only run later, each in the test of
// its own row, so nothing here may count on a folder being there yet.
std::vector<HostileCase> hostile_cases() {
    using T = HostileArchiveTest;
    return {
        // pkzip: what it refuses.
        {.name = "PkzipRefusesAFileThatIsNoZipArchive",
         .make =
             [](T& t) {
                 t.write("UPLOAD.ZIP",
                         "This is not an archive at all, but a text of some length.\r\n");
                 // The file to add exists, so the refusal can only be about the archive. The other
                 // pkzip cases do the same.
                 t.new_description();
             },
         .command = {"pkzip", "UPLOAD.ZIP", "FILE_ID.DIZ"},
         .exit_code = 2,
         .errors = {HasSubstr("UPLOAD.ZIP: not a ZIP archive")}},
        {.name = "PkzipRefusesATruncatedArchive",
         .make =
             [](T& t) {
                 t.info_zip_upload();
                 const std::string whole = t.read("UPLOAD.ZIP");
                 // An archive without a comment ends in a record of 22 bytes that says where the
                 // directory is. Cutting 30 bytes removes that record and the last 8 bytes of the
                 // directory.
                 t.write("UPLOAD.ZIP", whole.substr(0, whole.size() - 30));
                 t.new_description();
             },
         .command = {"pkzip", "-k", "UPLOAD.ZIP", "FILE_ID.DIZ"},
         .exit_code = 2,
         .errors = {HasSubstr("UPLOAD.ZIP: not a ZIP archive")}},
        {.name = "PkzipRefusesAnEmptyFile",
         .make =
             [](T& t) {
                 t.write("UPLOAD.ZIP", "");
                 t.new_description();
             },
         .command = {"pkzip", "-k", "UPLOAD.ZIP", "FILE_ID.DIZ"},
         .exit_code = 2,
         .errors = {"pkzip: UPLOAD.ZIP: not a ZIP archive (an empty file), not changed"}},
        {.name = "PkzipRefusesAReadOnlyArchive",
         .make =
             [](T& t) {
                 t.info_zip_upload();
                 // No write bit is left for anybody. Run as root, the tool must still refuse,
                 // although the mode alone would not stop root from writing.
                 chmod(t.at("UPLOAD.ZIP").c_str(), 0444);
                 t.new_description();
             },
         .command = {"pkzip", "UPLOAD.ZIP", "FILE_ID.DIZ"},
         .exit_code = 2,
         .errors = {"pkzip: UPLOAD.ZIP: read-only, not changed"}},
        {.name = "PkzipRefusesAnArchiveTheCallerMayNotWrite",
         .make =
             [](T& t) {
                 t.info_zip_upload();
                 t.new_description();
                 // Both branches must end in the same message. The folder stays writable for the
                 // caller, so putting a new file in the archive's place would succeed: only a
                 // check of the archive's own permissions can refuse it.
                 if (getuid() == 0) {
                     // Root's archive of mode 0644 in a folder everybody may write.
                     chmod(t.folder().path().c_str(), 0777);
                 } else {
                     // The owner's write bit clear, the group's set: not read-only, not ours to
                     // write.
                     chmod(t.at("UPLOAD.ZIP").c_str(), 0464);
                 }
             },
         .command = {"pkzip", "-k", "UPLOAD.ZIP", "FILE_ID.DIZ"},
         .exit_code = 2,
         .errors = {"pkzip: UPLOAD.ZIP: you may not write it, not changed"},
         .check =
             [](T& t) {
                 struct stat info {};
                 ASSERT_EQ(stat(t.at("UPLOAD.ZIP").c_str(), &info), 0);
                 // An archive replaced by the other user's copy would belong to that user, even if
                 // its bytes were the same.
                 EXPECT_EQ(info.st_uid, getuid());
             },
         .as_other_user = true},
        {.name = "PkzipRefusesAnUpdateItCannotReadBack",
         .make =
             [](T& t) {
                 // Found by fuzzing: libzip reads this damaged archive, and writes one it cannot
                 // read.
                 t.write("UPLOAD.ZIP",
                         read_bytes(std::filesystem::path(VELMOR_FUZZ_CORPUS) /
                                    "pkzip_archive/finding-unreadable-after-update.zip"));
                 t.new_description();
             },
         .command = {"pkzip", "-k", "UPLOAD.ZIP", "FILE_ID.DIZ"},
         .exit_code = 2,
         .errors =
             {"pkzip: UPLOAD.ZIP not changed: the new archive would not be readable (Not a zip "
              "archive)"}},
        {.name = "PkzipRefusesAnArchiveAnotherUpdateHoldsLocked",
         .make =
             [](T& t) {
                 t.info_zip_upload();
                 t.new_description();
                 t.lock_ = UniqueFd(open(t.at("UPLOAD.ZIP").c_str(), O_RDONLY));
                 // An exclusive flock needs no write access, so the read-only descriptor will do.
                 // The lock is not released before the tool ends, so pkzip has to give up rather
                 // than wait for it.
                 flock(t.lock_.get(), LOCK_EX);
             },
         .command = {"pkzip", "UPLOAD.ZIP", "FILE_ID.DIZ"},
         .exit_code = 2,
         .errors = {HasSubstr("being updated by another program")}},

        // pkzip: what it handles. The replacement is a new, plain member; the rest is copied.
        {.name = "PkzipReplacesAnEncryptedDescriptionWithAPlainOne",
         .make =
             [](T& t) {
                 // The password applies to both members, so README.TXT can show that the member
                 // not replaced is copied as it was.
                 t.info_zip_upload({"-P", "secret"});
                 t.new_description();
             },
         .command = {"pkzip", "-k", "UPLOAD.ZIP", "FILE_ID.DIZ"},
         .updated = true,
         .check =
             [](T& t) {
                 // Read without a password, so the new member cannot have been encrypted.
                 EXPECT_EQ(unzip_member(t.at("UPLOAD.ZIP"), "FILE_ID.DIZ"), "New description\r\n");
                 // README.TXT is still encrypted: unzip without the password cannot read it.
                 const ProcessResult plain = run_process({kUnzip, "-tq", t.at("UPLOAD.ZIP")}, {});
                 EXPECT_NE(plain.exit_code, 0);
                 const ProcessResult with =
                     run_process({kUnzip, "-P", "secret", "-tq", t.at("UPLOAD.ZIP")}, {});
                 // With the password the whole archive tests well: the encrypted data was copied
                 // intact, and the plain member beside it does no harm.
                 EXPECT_EQ(with.exit_code, 0) << with.out;
             }},
        {.name = "PkzipReplacesAFolderEntryOfTheName",
         .make =
             [](T& t) {
                 // The entry differs from FILE_ID.DIZ in case and by its closing slash, and must
                 // still be taken as the same name. Left in place, it would have unzip make a
                 // folder where the file belongs.
                 craft_archive(t.at("UPLOAD.ZIP"), {{"file_id.diz/", ""}, {"README.TXT", "r"}});
                 t.new_description();
             },
         .command = {"pkzip", "-k", "UPLOAD.ZIP", "FILE_ID.DIZ"},
         .updated = true,
         .check =
             [](T& t) {
                 // The new member stands last: the old entry is dropped and the description added
                 // at the end, not written into the old place.
                 EXPECT_THAT(unzip_names(t.at("UPLOAD.ZIP")),
                             ElementsAre("README.TXT", "FILE_ID.DIZ"));
                 EXPECT_TRUE(unzip_test_ok(t.at("UPLOAD.ZIP")));
                 // And unzip extracts it as the file it is.
                 t.folder().make_folder("out");
                 ProcessOptions options;
                 options.folder = t.at("out");
                 const ProcessResult result =
                     run_process({kUnzip, "-q", t.at("UPLOAD.ZIP").string()}, options);
                 EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
                 EXPECT_EQ(t.read("out/FILE_ID.DIZ"), "New description\r\n");
             }},
        {.name = "PkzipReplacesALinkOfTheNameWithAPlainFile",
         .make =
             [](T& t) {
                 // The third value marks the member as a symbolic link, with its data as the
                 // target.
                 craft_archive(t.at("UPLOAD.ZIP"), {{"FILE_ID.DIZ", "/etc/passwd", true}});
                 t.new_description();
                 ::chmod(t.at("FILE_ID.DIZ").c_str(), 0640);
             },
         .command = {"pkzip", "-k", "UPLOAD.ZIP", "FILE_ID.DIZ"},
         .updated = true,
         .check =
             [](T& t) {
                 // A link has no mode of a file to keep: the new member has the file's own.
                 const ProcessResult listing = run_process({kUnzip, "-Z", t.at("UPLOAD.ZIP")}, {});
                 // The mode 0640 set in make reads rw-r----- here, and the leading dash says plain
                 // file; a link would show an l.
                 EXPECT_THAT(listing.out, HasSubstr("-rw-r----- "));
                 EXPECT_EQ(unzip_member(t.at("UPLOAD.ZIP"), "FILE_ID.DIZ"), "New description\r\n");
             }},

        // pkunzip.
        {.name = "PkunzipRefusesNamesThatLeaveTheFolder",
         .make =
             [](T& t) {
                 // With sub in place, sub/../../x is a path the system could really follow out of
                 // the folder, so it is the check of the name that has to stop it.
                 t.folder().make_folder("sub");
                 craft_archive(t.at("UPLOAD.ZIP"), {{"../x", "up one"},
                                                    {"/tmp/velmor-hostile-x", "absolute"},
                                                    {"sub/../../x", "sneaky"},
                                                    {"..\\y", "dos style"},
                                                    {"", "no name"},
                                                    {"GOOD.TXT", "good"}});
             },
         .command = {"pkunzip", "UPLOAD.ZIP"},
         .exit_code = 1,
         .errors = {"  Refused: ../x (the name leads out of the folder)",
                    "  Refused: /tmp/velmor-hostile-x (an absolute name)",
                    "  Refused: sub/../../x (the name leads out of the folder)",
                    "  Refused: ..\\y (the name leads out of the folder)",
                    "  Refused:  (an empty name)"},
         .check =
             [](T& t) {
                 // The good member comes after the five refused ones, so one refusal does not end
                 // the run. Exit code 1 stands for such a run, while 2 in these cases means that
                 // the archive could not be opened at all.
                 EXPECT_EQ(t.read("GOOD.TXT"), "good");
                 // The scratch folder's parent is shared (/tmp): an x of somebody else's may be
                 // there, but not one with a member's bytes.
                 const std::filesystem::path beside = t.folder().path().parent_path() / "x";
                 if (std::filesystem::exists(beside)) {
                     const std::string found = read_bytes(beside);
                     EXPECT_NE(found, "up one");
                     EXPECT_NE(found, "sneaky");
                 }
                 EXPECT_FALSE(std::filesystem::exists("/tmp/velmor-hostile-x"));
                 // Nor may a refused name be cut down to a harmless one and extracted inside the
                 // folder.
                 t.expect_missing({"x", "y", "sub/x"});
             }},
        {.name = "PkunzipRefusesANameWithANul",
         .make =
             [](T& t) {
                 // The wildcard in the command picks the member by its visible part, so it is
                 // reported, with the name shown up to the NUL. README.TXT does not match the
                 // pattern and is neither extracted nor mentioned.
                 t.write("UPLOAD.ZIP", raw_archive({{kNulName, "hidden"}, {"README.TXT", "r"}}));
             },
         .command = {"pkunzip", "UPLOAD.ZIP", "FILE_ID.*"},
         .exit_code = 1,
         .errors = {"  Refused: FILE_ID.DIZ (a NUL byte inside the name)"},
         .check =
             [](T& t) {
                 // The second name is what would appear if the NUL were turned into a blank.
                 t.expect_missing({"FILE_ID.DIZ", "FILE_ID.DIZ hidden", "README.TXT"});
             }},
        // The name as stored is not FILE_ID.DIZ: asked for the description, pkunzip takes the
        // member that is, or says there is none.
        {.name = "PkunzipPassesOverANameWithANulForTheDescription",
         .make =
             [](T& t) {
                 // The member with the NUL comes first, so a search that compared names only up to
                 // the NUL would stop there and extract "hidden".
                 t.write("UPLOAD.ZIP", raw_archive({{kNulName, "hidden"},
                                                    {"FILE_ID.DIZ", "The description\r\n"}}));
             },
         .command = {"pkunzip", "UPLOAD.ZIP", "FILE_ID.DIZ"},
         .check = [](T& t) { EXPECT_EQ(t.read("FILE_ID.DIZ"), "The description\r\n"); }},
        {.name = "PkunzipFindsNoDescriptionInANameWithANul",
         .make =
             [](T& t) {
                 // The same member alone: with no second one to fall back on, the run ends with
                 // exit code 1.
                 t.write("UPLOAD.ZIP", raw_archive({{kNulName, "hidden"}}));
             },
         .command = {"pkunzip", "UPLOAD.ZIP", "FILE_ID.DIZ"},
         .exit_code = 1,
         // No match is said on standard output, as a run of velmor's on an archive without a
         // description leaves standard error to failures.
         .errors = {},
         .check =
             [](T& t) {
                 t.expect_missing({"FILE_ID.DIZ", "FILE_ID.DIZ hidden"});
             }},
        // pkzip adds the description beside such a member and copies it as it was: libzip 1.7.3
        // writes the name of its directory entry anew with the NUL as a blank, so that other
        // readers, who take the name up to its NUL, find one FILE_ID.DIZ only.
        {.name = "PkzipNeverReplacesANameWithANul",
         .make =
             [](T& t) {
                 t.write("UPLOAD.ZIP", raw_archive({{kNulName, "hidden"}, {"README.TXT", "r"}}));
                 t.new_description();
             },
         .command = {"pkzip", "-k", "UPLOAD.ZIP", "FILE_ID.DIZ"},
         .updated = true,
         .check =
             [](T& t) {
                 const auto members = stored_bytes(t.read("UPLOAD.ZIP"));
                 ASSERT_EQ(members.size(), 3U);
                 // Compares the member's local part with that of the same member built alone. The
                 // directory entry is left out of the comparison, since its name does change.
                 EXPECT_EQ(members[0].second.local,
                           stored_bytes(raw_archive({{kNulName, "hidden"}}))[0].second.local);
                 // Copied members keep their order and the new one follows. The first name shows
                 // the blank in place of the NUL.
                 EXPECT_THAT(unzip_names(t.at("UPLOAD.ZIP")),
                             ElementsAre("FILE_ID.DIZ hidden", "README.TXT", "FILE_ID.DIZ"));
                 EXPECT_EQ(members[2].first, "FILE_ID.DIZ");
                 EXPECT_EQ(unzip_member(t.at("UPLOAD.ZIP"), "FILE_ID.DIZ"), "New description\r\n");
             }},
        {.name = "PkunzipRefusesAUnicodePathThatHoldsANul",
         .make =
             [](T& t) {
                 // libzip takes the field's name in place of the stored one, and hands it out cut.
                 t.write("UPLOAD.ZIP", raw_archive({{"HIDDEN.TXT", "hidden", std::nullopt,
                                                     unicode_path_field("HIDDEN.TXT", kNulName)}}));
             },
         .command = {"pkunzip", "UPLOAD.ZIP"},
         .exit_code = 1,
         .errors = {"  Refused: FILE_ID.DIZ (a NUL byte inside the name)"},
         .check =
             [](T& t) {
                 // Neither name may appear: the refusal covers the member, not just one of its two
                 // names.
                 t.expect_missing({"FILE_ID.DIZ", "HIDDEN.TXT"});
             }},
        {.name = "PkunzipNeverMakesASymbolicLink",
         .make = [](T& t) { t.link_archive(); },
         .command = {"pkunzip", "UPLOAD.ZIP"},
         .exit_code = 1,
         .errors = {"  Refused: FILE_ID.DIZ (a symbolic link, which is never made)"},
         .check =
             [](T& t) {
                 // The ordinary file after the link is still extracted.
                 EXPECT_EQ(t.read("SECRET.TXT"), "secret");
                 t.expect_missing({"FILE_ID.DIZ"});
                 // A row holds one command, so the second archive is run from here and its results
                 // are checked by hand.
                 const ProcessResult crafted = t.pkunzip({"LINK.ZIP"});
                 EXPECT_EQ(crafted.exit_code, 1);
                 EXPECT_THAT(
                     lines_of(crafted.err),
                     ElementsAre("  Refused: LINK2.TXT (a symbolic link, which is never made)"));
                 t.expect_missing({"LINK2.TXT"});
             }},
        {.name = "PkunzipChecksTheCrc",
         .make =
             [](T& t) {
                 // The CRC given belongs to a text that differs only in its first letter. The
                 // lengths agree, so nothing but the CRC can reveal the difference.
                 t.write("UPLOAD.ZIP", raw_archive({{"FILE_ID.DIZ", "Stored as it is", std::nullopt,
                                                     "", crc32_of("stored as it is")}}));
             },
         .command = {"pkunzip", "UPLOAD.ZIP", "FILE_ID.DIZ"},
         .exit_code = 1,
         .errors = {HasSubstr("  Failed: FILE_ID.DIZ (CRC error")},
         .check = [](T& t) { t.expect_missing({"FILE_ID.DIZ"}); }},
        {.name = "PkunzipWritesNoMoreThanTheStatedSize",
         .make =
             [](T& t) {
                 // The member holds 200000 bytes but states 1000. The run must fail and leave no
                 // file, not even one cut to the first 1000 bytes.
                 t.write("UPLOAD.ZIP",
                         raw_archive({{"FILE_ID.DIZ", std::string(200000, 'z'), 1000}}));
             },
         .command = {"pkunzip", "UPLOAD.ZIP", "FILE_ID.DIZ"},
         .exit_code = 1,
         .errors = {"  Failed: FILE_ID.DIZ (the data is longer than the archive says)"},
         .check = [](T& t) { t.expect_missing({"FILE_ID.DIZ"}); }},
        {.name = "PkunzipDoesNotFillTheDisk",
         .make =
             [](T& t) {
                 // An exabyte, as a member of zeros would state it.
                 t.write(
                     "UPLOAD.ZIP",
                     raw_archive({{"FILE_ID.DIZ", std::string(64, '\0'), std::uint64_t{1} << 60},
                                  {"README.TXT", "r"}}));
             },
         .command = {"pkunzip", "UPLOAD.ZIP"},
         .exit_code = 1,
         .errors = {HasSubstr(
             "  Skipped: FILE_ID.DIZ (1152921504606846976 bytes, more than the disk has "
             "free")},
         .check =
             [](T& t) {
                 // The data is only 64 bytes long, while the stated size is 2 to the power of 60,
                 // the 1152921504606846976 of the message. The stated size decides, and the member
                 // is passed over.
                 t.expect_missing({"FILE_ID.DIZ"});
                 // A member skipped for its size does not keep the next one from being extracted.
                 EXPECT_EQ(t.read("README.TXT"), "r");
             }},
        {.name = "PkunzipMinusODoesNotReplaceAFileTheCallerMayNotWrite",
         .make =
             [](T& t) {
                 t.info_zip_upload();
                 t.write("FILE_ID.DIZ", "someone else's");
                 // As with the archive pkzip may not write: the folder is open to the caller and
                 // the file is not. Replacing a file through its folder needs no right to the file
                 // itself, so -o must look at the file's own mode.
                 if (getuid() == 0) {
                     chmod(t.folder().path().c_str(), 0777);  // root's file in everybody's folder
                 } else {
                     chmod(t.at("FILE_ID.DIZ").c_str(), 0464);
                 }
             },
         .command = {"pkunzip", "-o", "UPLOAD.ZIP", "FILE_ID.DIZ"},
         .exit_code = 1,
         .errors = {"  Skipped: FILE_ID.DIZ (you may not write the file of that name)"},
         .check = [](T& t) { EXPECT_EQ(t.read("FILE_ID.DIZ"), "someone else's"); },
         .as_other_user = true},
        {.name = "PkunzipRefusesATruncatedArchive",
         .make =
             [](T& t) {
                 t.info_zip_upload();
                 const std::string whole = t.read("UPLOAD.ZIP");
                 // The same cut as for pkzip: without the record at the end, no member can be
                 // looked up, and the whole archive is refused with exit code 2.
                 t.write("UPLOAD.ZIP", whole.substr(0, whole.size() - 30));
             },
         .command = {"pkunzip", "UPLOAD.ZIP", "FILE_ID.DIZ"},
         .exit_code = 2,
         .errors = {HasSubstr("UPLOAD.ZIP: not a ZIP archive")},
         .check = [](T& t) { t.expect_missing({"FILE_ID.DIZ"}); }},
        {.name = "PkunzipRefusesAnEmptyFile",
         .make = [](T& t) { t.write("UPLOAD.ZIP", ""); },
         .command = {"pkunzip", "UPLOAD.ZIP", "FILE_ID.DIZ"},
         .exit_code = 2,
         .errors = {"pkunzip: UPLOAD.ZIP: not a ZIP archive (an empty file)"}},
        {.name = "PkunzipNamesAMissingArchive",
         .make = [](T&) {},
         .command = {"pkunzip", "UPLOAD.ZIP", "FILE_ID.DIZ"},
         .exit_code = 2,
         .errors = {"pkunzip: UPLOAD.ZIP: no such archive"}}};
}

// Runs one row. The archive's state is taken after make and before the tool starts, so that the
// comparison covers the tool's work alone.
TEST_P(HostileArchiveTest, IsRefusedOrHandledAndLeavesNothingBehind) {
    const HostileCase& hostile = GetParam();
    hostile.make(*this);
    // One case has no archive at all. It must still have none afterwards.
    const bool had_archive = folder_.exists("UPLOAD.ZIP");
    const std::string before = had_archive ? read("UPLOAD.ZIP") : "";
    ProcessOptions options;
    std::string program = hostile.command.front() == "pkzip" ? kPkzip : kPkunzip;
    // Without root the user cannot be changed, and the case relies on the modes that its make has
    // set.
    if (hostile.as_other_user && getuid() == 0) {
        options.user = kNobody;
        // A copy the other user may run, wherever the build folder is.
        folder_.make_folder("bin");
        const std::filesystem::path copy = at("bin") / hostile.command.front();
        std::filesystem::copy_file(program, copy);
        // The other user needs to pass through bin to reach the copy. The scratch folder above it
        // was opened by the case's make.
        chmod(at("bin").c_str(), 0755);
        program = copy.string();
    }
    // The first word only chose the program and is not passed on.
    const std::vector<std::string> args(hostile.command.begin() + 1, hostile.command.end());

    const ProcessResult result = run(program, args, options);

    EXPECT_EQ(result.exit_code, hostile.exit_code) << result.out << result.err;
    // The list must match line for line and in order, so a case without errors also demands an
    // empty standard error.
    EXPECT_THAT(lines_of(result.err), ElementsAreArray(hostile.errors));
    EXPECT_EQ(folder_.exists("UPLOAD.ZIP"), had_archive);
    if (hostile.updated) {
        EXPECT_NE(read("UPLOAD.ZIP"), before);
    } else if (had_archive) {
        EXPECT_EQ(read("UPLOAD.ZIP"), before);
    }
    EXPECT_THAT(partial_files(), IsEmpty());
    // Runs after the common checks because it may change the folder, for example by making out or
    // by running pkunzip again.
    if (hostile.check) {
        hostile.check(*this);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileArchiveTest, ::testing::ValuesIn(hostile_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velmor::testing
