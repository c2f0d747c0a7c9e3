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

namespace {

namespace fs = std::filesystem;

const std::string kUsersBuild = TALV_USERS_BUILD;
// The users' build with the C++ run-time linked into talvquiz and talvedit.
const std::string kStaticBuild = TALV_STATIC_BUILD;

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

// talvedit from its menu: adds a verse, opens the help window (which shows `help_text`) and
// closes it, and leaves without saving; the program ends with status 0.
void open_the_help_and_add_nothing(tmuxtest::Session& s, const std::string& help_text) {
  ASSERT_TRUE(s.wait_for("Choice: "));
  s.send_text("a");
  ASSERT_TRUE(s.wait_for("{ESC} to finish"));
  s.send_keys({"F1"});
  ASSERT_TRUE(s.wait_for(" [Help] to return"));
  EXPECT_TRUE(s.wait_for(help_text));
  s.send_keys({"F1"});
  ASSERT_TRUE(s.wait_gone(" [Help] to return"));
  s.send_keys({"Escape"});
  ASSERT_TRUE(s.wait_for("Enter verse : "));
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for("Save data? (Y/N) : "));
  s.send_text("n");
  ASSERT_TRUE(s.wait_for("Back to the Main Menu.... (Y/N)? "));
  s.send_text("n");
  EXPECT_EQ(s.wait_exit(), 0);
}

// talvquiz from its first question: answers all 20 with A, and leaves from the statistics
// screen; the program ends with status 0.
void answer_every_question_to_the_statistics(tmuxtest::Session& s) {
  constexpr int kQuestions = 20;
  for (int i = 1; i <= kQuestions; ++i) {
    const std::string number = std::to_string(i);
    ASSERT_TRUE(s.wait_for(number + " out of " + std::to_string(kQuestions))) << "question " << i;
    ASSERT_TRUE(s.wait_for("Try to guess by yourself, and then strike a key..."));
    s.send_keys({"Space"});
    ASSERT_TRUE(s.wait_for("Make your choice:"));
    s.send_text("a");
    ASSERT_TRUE(s.wait_for(" right out of " + number));
    s.send_keys({"Space"});
  }
  ASSERT_TRUE(s.wait_for("STATISTICS"));
  EXPECT_TRUE(s.wait_for("question(s) out of 20."));
  s.send_keys({"Space"});
  EXPECT_EQ(s.wait_exit(), 0);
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
