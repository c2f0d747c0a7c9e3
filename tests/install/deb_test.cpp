// The Debian package as scripts/deb.sh makes it: its control fields, its files, the
// programs unpacked from it, and what lintian says of it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "tests/harness/tmux_session.h"
#include "tests/install/command_output.h"

namespace {

namespace fs = std::filesystem;

const std::string kVersion = TALV_VERSION;

using installtest::capture;
using installtest::Output;

std::string architecture() {
  std::string arch = capture("dpkg --print-architecture").out;
  while (!arch.empty() && arch.back() == '\n') arch.pop_back();
  return arch;
}

std::string package() {
  return std::string(TALV_DEB_BUILD) + "/talvorine_" + kVersion + "_" + architecture() + ".deb";
}

// The value of the control field `name`, "" when there is none.
std::string field(const std::string& control, const std::string& name) {
  std::istringstream lines(control);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(name + ": ", 0) == 0) return line.substr(name.size() + 2);
  return "";
}

TEST(DebPackage, ControlFields) {
  ASSERT_TRUE(fs::exists(package())) << package();
  const Output info = capture("dpkg-deb -f " + tmuxtest::shell_quote(package()));
  ASSERT_EQ(info.status, 0);
  EXPECT_EQ(field(info.out, "Package"), "talvorine");
  EXPECT_EQ(field(info.out, "Version"), kVersion);
  EXPECT_EQ(field(info.out, "Architecture"), architecture());
  EXPECT_EQ(field(info.out, "Section"), "games");
  EXPECT_EQ(field(info.out, "Priority"), "optional");
  EXPECT_EQ(field(info.out, "Maintainer"), "Talvorine developers <talvorine@example.org>");
  EXPECT_EQ(field(info.out, "Description"), "verse quiz and verse editor for the text terminal");
  EXPECT_NE(info.out.find("\n Two text-mode programs that share one file of verse records."), std::string::npos) << "the long description";
  // The dependencies come from the programs' libraries: the C and C++ run-times and the
  // terminal library, each with a version.
  const std::string depends = field(info.out, "Depends");
  for (const char* library : {"libc6 (>= ", "libstdc++6 (>= ", "libtinfo6 (>= "})
    EXPECT_NE(depends.find(library), std::string::npos) << depends;
  const Output summary = capture("dpkg-deb -I " + tmuxtest::shell_quote(package()));
  EXPECT_EQ(summary.status, 0);
  EXPECT_NE(summary.out.find(" md5sums"), std::string::npos);
}

TEST(DebPackage, FilesInTheGamesLayout) {
  const Output listing = capture("dpkg-deb -c " + tmuxtest::shell_quote(package()));
  ASSERT_EQ(listing.status, 0);
  std::set<std::string> files;
  std::istringstream lines(listing.out);
  for (std::string line; std::getline(lines, line);) {
    const std::string path = line.substr(line.rfind(' ') + 1);
    if (path.back() == '/') continue;
    files.insert(path);
    const std::string mode = line.substr(0, 10);
    const bool program = path.rfind("./usr/games/", 0) == 0;
    EXPECT_EQ(mode, program ? "-rwxr-xr-x" : "-rw-r--r--") << path;
    EXPECT_NE(line.find(" root/root "), std::string::npos) << line;
  }
  EXPECT_EQ(files, (std::set<std::string>{
                       "./usr/games/talvconv",
                       "./usr/games/talvedit",
                       "./usr/games/talvquiz",
                       "./usr/share/doc/talvorine/README.md",
                       "./usr/share/doc/talvorine/changelog.gz",
                       "./usr/share/doc/talvorine/copyright",
                       "./usr/share/games/talvorine/TALVO.TXT",
                       "./usr/share/games/talvorine/talvhelp.hlp",
                       "./usr/share/games/talvorine/verses.txt",
                       "./usr/share/man/man1/talvconv.1.gz",
                       "./usr/share/man/man6/talvedit.6.gz",
                       "./usr/share/man/man6/talvquiz.6.gz",
                   }));
}

TEST(DebPackage, TheUnpackedProgramsRun) {
  const std::string dir = tmuxtest::make_temp_dir("deb-unpacked");
  ASSERT_EQ(capture("dpkg-deb -x " + tmuxtest::shell_quote(package()) + " " + tmuxtest::shell_quote(dir)).status, 0);
  const Output version = capture(tmuxtest::shell_quote(dir + "/usr/games/talvquiz") + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "talvquiz " + kVersion + "\n");
  const Output help = capture(tmuxtest::shell_quote(dir + "/usr/games/talvedit") + " --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: talvedit [OPTION]...\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("from /usr/share/games/talvorine."), std::string::npos) << "the compiled-in data directory";
  const std::string data = dir + "/usr/share/games/talvorine/";
  const Output conv =
      capture(tmuxtest::shell_quote(dir + "/usr/games/talvconv") + " --to-verses " + tmuxtest::shell_quote(data + "verses.txt") + " -");
  EXPECT_EQ(conv.status, 0);
  EXPECT_TRUE(conv.out == tmuxtest::read_file(data + "TALVO.TXT")) << "the sample verse file holds the sample verses";
}

// lintian, where Debian's package of it is installed: no error. Its warnings and notes are
// printed for the record.
TEST(DebPackage, LintianFindsNoError) {
  if (capture("command -v lintian").status != 0) GTEST_SKIP() << "lintian is not installed";
  const Output report = capture("lintian --info " + tmuxtest::shell_quote(package()) + " 2>/dev/null");
  std::cout << report.out;
  std::istringstream lines(report.out);
  for (std::string line; std::getline(lines, line);) EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
  EXPECT_EQ(report.status, 0) << report.out;
}

}  // namespace
