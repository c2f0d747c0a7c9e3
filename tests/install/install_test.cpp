// SPDX-License-Identifier: MIT
// The build a user makes (tests off, no test library within reach) and its installation
// with cmake --install into a DESTDIR: the files it holds, and the installed programs run
// in tmux in an empty directory.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/harness/tmux_session.h"
#include "tests/install/command_output.h"
#include "tests/install/program_walks.h"

namespace {

namespace fs = std::filesystem;

const std::string kUsersBuild = TALV_USERS_BUILD;
// The users' build with the C++ run-time linked into talvquiz and talvedit.
const std::string kStaticBuild = TALV_STATIC_BUILD;

using installtest::answer_every_question_to_the_statistics;
using installtest::open_the_help_and_add_nothing;

int run(const std::string& command) { return installtest::capture(command).status; }

// Installs the users' build into a fresh DESTDIR; the directory.
std::string install_into_destdir() {
  const std::string destdir = scratchtest::make_dir("destdir");
  EXPECT_EQ(run("DESTDIR=" + tmuxtest::shell_quote(destdir) + " cmake --install " + tmuxtest::shell_quote(kUsersBuild) +
                " >/dev/null"),
            0);
  return destdir;
}

// The files and links under `dir`, as paths relative to it.
std::set<std::string> files_under(const std::string& dir) {
  std::set<std::string> found;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir))
    if (!e.is_directory()) found.insert(fs::relative(e.path(), dir).string());
  return found;
}

TEST(UsersBuild, NeedsNoTestLibrary) {
  const std::string cache = tmuxtest::read_file(kUsersBuild + "/CMakeCache.txt");
  EXPECT_NE(cache.find("BUILD_TESTING:BOOL=OFF"), std::string::npos);
  EXPECT_EQ(cache.find("PKG_CONFIG_EXECUTABLE:"), std::string::npos) << "pkg-config was looked for";
  EXPECT_EQ(cache.find("VTERM"), std::string::npos) << "libvterm was looked for";
  EXPECT_NE(cache.find("TALV_TINFO_LIBRARY:FILEPATH=/"), std::string::npos) << "the terminfo library found by its name";
  EXPECT_EQ(cache.find("GTest_DIR:"), std::string::npos);
  EXPECT_EQ(cache.find("GTEST_INCLUDE_DIR:"), std::string::npos) << "GoogleTest was looked for";
  EXPECT_EQ(cache.find("benchmark_DIR:"), std::string::npos) << "Google Benchmark was looked for";
  for (const char* program : {"quiz/talvquiz", "records/talvedit", "tools/talvconv"})
    EXPECT_TRUE(fs::exists(kUsersBuild + "/" + program)) << program;
  EXPECT_FALSE(fs::exists(kUsersBuild + "/cmdline/cmdline_test")) << "no test is built";
}

TEST(Installed, TheFilesUnderTheDestdirAreExactlyThese) {
  const std::string destdir = install_into_destdir();
  EXPECT_EQ(files_under(destdir), (std::set<std::string>{
                                      "usr/local/bin/talvconv",
                                      "usr/local/bin/talvedit",
                                      "usr/local/bin/talvquiz",
                                      "usr/local/share/doc/talvorine/README.md",
                                      "usr/local/share/doc/talvorine/changelog.gz",
                                      "usr/local/share/doc/talvorine/copyright",
                                      "usr/local/share/man/man1/talvconv.1.gz",
                                      "usr/local/share/man/man6/talvedit.6.gz",
                                      "usr/local/share/man/man6/talvquiz.6.gz",
                                      "usr/local/share/talvorine/TALVO.TXT",
                                      "usr/local/share/talvorine/talvhelp.hlp",
                                      "usr/local/share/talvorine/verses.txt",
                                  }));
  const std::string data = destdir + "/usr/local/share/talvorine/";
  EXPECT_EQ(fs::file_size(data + "TALVO.TXT") % 320, 0u);
  EXPECT_GE(fs::file_size(data + "TALVO.TXT"), 4u * 320u) << "the quiz needs 4 records";
  EXPECT_EQ(tmuxtest::read_file(data + "talvhelp.hlp"), tmuxtest::read_file(TALV_SOURCE_DIR "/data/talvhelp.hlp"));
  EXPECT_EQ(run("gzip -t " + tmuxtest::shell_quote(destdir + "/usr/local/share/man/man6/talvquiz.6.gz")), 0);
  EXPECT_EQ(fs::status(destdir + "/usr/local/bin/talvquiz").permissions() & fs::perms::others_exec,
            fs::perms::others_exec);
}

// The installed talvedit, started in an empty directory, shows the help of the installed
// data directory: the installed help file is marked, so no other copy can pass for it.
TEST(Installed, TalveditFindsTheInstalledHelpFile) {
  const std::string destdir = install_into_destdir();
  const std::string help = destdir + "/usr/local/share/talvorine/talvhelp.hlp";
  std::string text = tmuxtest::read_file(help);
  const std::size_t at = text.find("Typing a verse:");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 15, "Typing an INSTALLED verse:");
  tmuxtest::write_file(help, text);

  const std::string empty = scratchtest::make_dir("installed-talvedit");
  tmuxtest::Session s(tmuxtest::shell_quote(destdir + "/usr/local/bin/talvedit"), empty);
  open_the_help_and_add_nothing(s, "Typing an INSTALLED verse:");
  EXPECT_FALSE(fs::exists(empty + "/TALVO.TXT"));
}

// The installed sample verse file, copied into an empty directory, takes the installed quiz
// through all its questions to the statistics screen.
TEST(Installed, TheQuizRunsOnTheInstalledSampleToItsStatistics) {
  const std::string destdir = install_into_destdir();
  const std::string dir = scratchtest::make_dir("installed-talvquiz");
  fs::copy_file(destdir + "/usr/local/share/talvorine/TALVO.TXT", dir + "/TALVO.TXT");
  tmuxtest::Session s(tmuxtest::shell_quote(destdir + "/usr/local/bin/talvquiz"), dir);
  answer_every_question_to_the_statistics(s);
}

// The C++ run-time: the system's shared library in the users' build; linked into talvquiz
// and talvedit in the build with TALV_STATIC_CXX_RUNTIME, while talvconv keeps the shared one.
TEST(CxxRuntime, SharedByDefaultAndLinkedInWithTheStaticOption) {
  const struct {
    std::string build;
    const char* program;
    bool shared;
  } cases[] = {
      {kUsersBuild, "quiz/talvquiz", true},      {kUsersBuild, "records/talvedit", true},
      {kUsersBuild, "tools/talvconv", true},     {kStaticBuild, "quiz/talvquiz", false},
      {kStaticBuild, "records/talvedit", false}, {kStaticBuild, "tools/talvconv", true},
  };
  for (const auto& c : cases) {
    const std::string path = c.build + "/" + c.program;
    const installtest::Output dynamic = installtest::capture("readelf -dW " + tmuxtest::shell_quote(path));
    ASSERT_EQ(dynamic.status, 0) << path;
    EXPECT_NE(dynamic.out.find("Shared library: [libc.so.6]"), std::string::npos) << path << ":\n" << dynamic.out;
    EXPECT_EQ(dynamic.out.find("Shared library: [libstdc++.so.6]") != std::string::npos, c.shared) << path << ":\n"
                                                                                                   << dynamic.out;
  }
}

// With the C++ run-time linked in, the programs run as they do with the shared one: the quiz
// on the build's sample verse file to its statistics, talvedit with its help window.
TEST(CxxRuntime, TheProgramsWithTheRuntimeLinkedInRun) {
  const std::string dir = scratchtest::make_dir("static-runtime");
  {
    tmuxtest::Session quiz(tmuxtest::shell_quote(kStaticBuild + "/quiz/talvquiz"), dir);
    answer_every_question_to_the_statistics(quiz);
  }
  tmuxtest::Session edit(tmuxtest::shell_quote(kStaticBuild + "/records/talvedit"), dir);
  open_the_help_and_add_nothing(edit, "Typing a verse:");
  EXPECT_FALSE(fs::exists(dir + "/TALVO.TXT"));
}

}  // namespace
