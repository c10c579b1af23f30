// The Debian package of this build, unpacked into a folder of its own with dpkg-deb and run from
// there: its velmor with its own companion commands, its example support files, its manual page.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "e2e/pty_terminal.h"
#include "e2e/velmor_run.h"
#include "support/scratch_folder.h"

namespace velmor::testing {
namespace {

using namespace std::chrono_literals;

// The one velmor_*.deb the package build made.
std::filesystem::path package_file() {
    std::filesystem::path found;
    for (const auto& entry : std::filesystem::directory_iterator(VELMOR_PACKAGE_DIR)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("velmor_1.06-1_") && name.ends_with(".deb")) {
            EXPECT_TRUE(found.empty()) << "two packages: " << found << " and " << name;
            found = entry.path();
        }
    }
    return found;
}

class DebianPackage : public VelmorRun {
  protected:
    DebianPackage() {
        const std::filesystem::path deb = package_file();
        if (deb.empty()) {
            ADD_FAILURE() << "no velmor_1.06-1_*.deb in " << VELMOR_PACKAGE_DIR;
            return;
        }
        EXPECT_EQ(
            run_shell("dpkg-deb -x '" + deb.string() + "' '" + root_.path().string() + "'").status,
            0);
    }

    // A path of the installed tree, inside the unpacked package.
    std::filesystem::path installed(const std::string& relative) const {
        return root_.path() / (std::string(VELMOR_INSTALL_PREFIX).substr(1) + "/" + relative);
    }

    ScratchFolder root_;
};

TEST_F(DebianPackage, HoldsTheInstallLayout) {
    for (const char* program : {"bin/velmor", "bin/velmor-area", "libexec/velmor/pkzip",
                                "libexec/velmor/pkunzip", "libexec/velmor/edit"}) {
        struct stat info {};
        ASSERT_EQ(::stat(installed(program).c_str(), &info), 0) << program;
        EXPECT_EQ(info.st_mode & 0777, 0755u) << program;
    }
    for (const char* file :
         {"share/man/man1/velmor.1.gz", "share/man/man1/velmor-area.1.gz",
          "share/doc/velmor/README.md", "share/doc/velmor/bench.md", "share/doc/velmor/copyright",
          "share/doc/velmor/changelog.Debian.gz", "share/doc/velmor/examples/config/TAG.1",
          "share/doc/velmor/examples/config/TAG.2", "share/doc/velmor/examples/config/COMMENT.TXT",
          "share/doc/velmor/examples/config/INSERT.LST",
          "share/doc/velmor/examples/config/BOARD.NFO"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(installed(file))) << file;
    }
    EXPECT_FALSE(
        std::filesystem::exists(installed("share/doc/velmor/examples/config/INSERT.LST.in")));
    // Listed names are found from the upload's folder: the sample names the advert by the path
    // the package puts it at.
    std::ifstream list(installed("share/doc/velmor/examples/config/INSERT.LST"), std::ios::binary);
    EXPECT_EQ(
        std::string(std::istreambuf_iterator<char>(list), {}),
        std::string(VELMOR_INSTALL_PREFIX) + "/share/doc/velmor/examples/config/BOARD.NFO\r\n");
    // The manual pages as man reads them from the package, with every warning groff has.
    for (const char* page : {"share/man/man1/velmor.1.gz", "share/man/man1/velmor-area.1.gz"}) {
        const ShellResult man =
            run_shell("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l '" +
                      installed(page).string() + "' 2>&1 >/dev/null");
        EXPECT_EQ(man.status, 0) << page;
        EXPECT_EQ(man.out, "") << "man --warnings " << page;
    }
}

// The whole /NP run of an upload by the unpacked velmor, with nothing on PATH: only its own
// companions in libexec/velmor can extract and update, and the support files are the examples.
TEST_F(DebianPackage, RunsAWholeUploadFromWhereItWasUnpacked) {
    std::filesystem::copy(installed("share/doc/velmor/examples/config"), config_.path(),
                          std::filesystem::copy_options::recursive);
    // The advert where the package is unpacked, not installed.
    config_.write("INSERT.LST",
                  installed("share/doc/velmor/examples/config/BOARD.NFO").string() + "\r\n");
    work_.write("hello.com", "\xB4\x09\xBA\x08\x01\xCD\x21\xC3Hello!$");
    work_.write("file_id.diz", "HELLO.COM: says hello\r\n");
    zip_upload("hello.com file_id.diz");
    std::filesystem::remove(work_ / "file_id.diz");

    PtyTerminal::Options run = options({"upload", "/NP"}, {"PATH=" + work_.path().string()});
    run.argv[0] = installed("bin/velmor").string();
    PtyTerminal t(run);
    ASSERT_EQ(t.wait_exit(30s), 0) << t.dump();
    EXPECT_EQ(t.row(4), "   Thanks for using the program and I hope you enjoyed it...") << t.dump();

    EXPECT_EQ(unzip_upload("-Z1").out, "hello.com\nFILE_ID.DIZ\nBOARD.NFO\n");
    EXPECT_EQ(member("BOARD.NFO"), config_.read("BOARD.NFO"));
    EXPECT_EQ(member("FILE_ID.DIZ"), "HELLO.COM: says hello\r\n" + config_.read("TAG.1"));
    EXPECT_EQ(unzip_upload("-tqq").status, 0);
    // unzip shows the comment's CR LF as line feeds.
    std::string comment = config_.read("COMMENT.TXT");
    std::erase(comment, '\r');
    EXPECT_EQ(unzip_upload("-zq").out, comment);
    EXPECT_FALSE(work_.exists("FILE_ID.DIZ"));

    PtyTerminal::Options ask = run;
    ask.argv = {run.argv[0], "--version"};
    PtyTerminal version(ask);
    ASSERT_EQ(version.wait_exit(10s), 0);
    EXPECT_EQ(version.row(1), "Velmor 1.06");
}

// The unpacked velmor-area finds the unpacked velmor beside it, and that its companions.
TEST_F(DebianPackage, PreparesAnAreaFromWhereItWasUnpacked) {
    std::filesystem::copy(installed("share/doc/velmor/examples/config"), config_.path(),
                          std::filesystem::copy_options::recursive);
    // The advert where the package is unpacked, not installed.
    config_.write("INSERT.LST",
                  installed("share/doc/velmor/examples/config/BOARD.NFO").string() + "\r\n");
    work_.write("file_id.diz", "An upload\r\n");
    zip_upload("file_id.diz");
    std::filesystem::remove(work_ / "file_id.diz");
    const ShellResult run =
        run_shell("cd '" + work_.path().string() + "' && env PATH='" + work_.path().string() +
                  "' VELMOR='" + config_.path().string() + "' '" +
                  installed("bin/velmor-area").string() + "' </dev/null 2>&1");
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.out;
    EXPECT_NE(run.out.find("UPLOAD.ZIP: prepared\n"), std::string::npos) << run.out;
    EXPECT_EQ(member("FILE_ID.DIZ"), "An upload\r\n" + config_.read("TAG.1"));
}

}  // namespace
}  // namespace velmor::testing
