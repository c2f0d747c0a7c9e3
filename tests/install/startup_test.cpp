// SPDX-License-Identifier: MIT
// The programs of this build started away from their verse file: -C DIR works as if they
// were started in DIR; a copy of talvedit with no data directory anywhere has no help; the
// quiz's note on how to make a verse file stands on a line of its own in a terminal.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness/screen_cells.h"
#include "tests/harness/tmux_session.h"
#include "tests/harness/verse_fixture.h"

namespace {

namespace fs = std::filesystem;

using tmuxtest::shell_quote;

// A directory to start in, holding a verse file of its own that the programs must not use.
std::string elsewhere() {
  const std::string dir = scratchtest::make_dir("started-here");
  tmuxtest::write_file(dir + "/TALVO.TXT", tmuxtest::numbered_file(20));
  return dir;
}

TEST(DirectoryOption, TheQuizPlaysTheVerseFileOfTheDirectoryGiven) {
  const std::string there = scratchtest::make_dir("quiz-there");
  tmuxtest::write_file(there + "/talvo.txt", tmuxtest::numbered_file(4));
  tmuxtest::Session s(shell_quote(TALVQUIZ_PATH) + " -C " + shell_quote(there), elsewhere());
  ASSERT_TRUE(s.wait_for("1 out of 4"));
  ASSERT_TRUE(s.wait_for("Try to guess by yourself"));
  const int verse = tmuxtest::verse_number(tmuxtest::text_at(tmuxtest::parse_capture(s.screen()), 10, 5, 60));
  EXPECT_GE(verse, 0);
  EXPECT_LT(verse, 4);
  s.send_keys({"Space"});
  ASSERT_TRUE(s.wait_for("Make your choice:"));
  s.send_text("q");
  EXPECT_EQ(s.wait_exit(), 0);
}

TEST(DirectoryOption, TalveditWorksOnTheVerseFileAndHelpOfTheDirectoryGiven) {
  const std::string there = scratchtest::make_dir("edit-there");
  tmuxtest::write_file(there + "/TALVO.TXT", tmuxtest::numbered_file(2));
  std::string help = tmuxtest::read_file(TALV_HELP_FILE);
  help.replace(help.find("Typing a verse:"), 15, "Typing a verse THERE:");
  tmuxtest::write_file(there + "/talvhelp.hlp", help);
  const std::string here = elsewhere();
  tmuxtest::Session s(shell_quote(TALVEDIT_PATH) + " --directory=" + shell_quote(there), here);
  ASSERT_TRUE(s.wait_for("Choice: "));
  s.send_text("e");
  ASSERT_TRUE(s.wait_for("Answer: " + tmuxtest::numbered_answer(0)));
  s.send_text("n");
  ASSERT_TRUE(s.wait_for("Answer: " + tmuxtest::numbered_answer(1)));
  s.send_text("n");  // there is no third record there
  s.send_text("q");
  ASSERT_TRUE(s.wait_for("Back to the Main Menu.... (Y/N)? "));
  s.send_text("y");
  ASSERT_TRUE(s.wait_for("Choice: "));
  s.send_text("a");
  ASSERT_TRUE(s.wait_for("{ESC} to finish"));
  s.send_keys({"F1"});
  EXPECT_TRUE(s.wait_for("Typing a verse THERE:"));
  s.send_keys({"F1"});
  ASSERT_TRUE(s.wait_gone(" [Help] to return"));
  s.send_text("added there");
  s.send_keys({"Escape"});
  ASSERT_TRUE(s.wait_for("Enter verse : "));
  s.send_text("There");
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for("Save data? (Y/N) : "));
  s.send_text("y");
  ASSERT_TRUE(s.wait_for("Back to the Main Menu.... (Y/N)? "));
  s.send_text("n");
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_EQ(fs::file_size(there + "/TALVO.TXT"), 3u * 320u);
  EXPECT_EQ(tmuxtest::read_file(there + "/TALVO.TXT").substr(640, 11), "added there");
  EXPECT_EQ(tmuxtest::read_file(here + "/TALVO.TXT"), tmuxtest::numbered_file(20)) << "the file where it started";
}

// A copy of talvedit in a directory of its own, with no data directory beside it and none
// installed, started where there is no help file: F1 in the editor does nothing.
TEST(HelpFile, NowhereToBeFoundF1DoesNothing) {
  if (fs::exists(std::string(TALV_INSTALLED_DATA_DIR) + "/talvhelp.hlp"))
    GTEST_SKIP() << "a help file is installed in " << TALV_INSTALLED_DATA_DIR;
  tmuxtest::Session s(shell_quote(tmuxtest::copy_without_data(TALVEDIT_PATH)), scratchtest::make_dir("no-help"));
  ASSERT_TRUE(s.wait_for("Choice: "));
  s.send_text("a");
  ASSERT_TRUE(s.wait_for("{ESC} to finish"));
  s.send_text("ab");
  ASSERT_TRUE(s.wait_for("ab"));
  const std::vector<std::string> before = s.screen();
  s.send_keys({"F1"});
  EXPECT_FALSE(s.wait_for(" [Help] to return", 700));
  EXPECT_EQ(s.screen(), before);
  s.send_text("c");
  EXPECT_TRUE(s.wait_for("abc"));
}

// Standard output and standard error both on the terminal: the note follows the message
// that ends without a line break on a line of its own.
TEST(QuizNote, StandsOnALineOfItsOwnInTheTerminal) {
  if (fs::exists(std::string(TALV_INSTALLED_DATA_DIR) + "/TALVO.TXT"))
    GTEST_SKIP() << "a sample verse file is installed in " << TALV_INSTALLED_DATA_DIR;
  const std::string dir = scratchtest::make_dir("quiz-note");
  const std::string quiz = tmuxtest::copy_without_data(TALVQUIZ_PATH);
  tmuxtest::Session s("exec " + shell_quote(quiz) + " >/dev/tty 2>/dev/tty", dir);
  EXPECT_EQ(s.wait_exit(), 1);
  ASSERT_TRUE(s.wait_for("Can't open file TALVO.TXT"));
  const std::vector<std::string> rows = s.screen();
  std::size_t message = 0;
  while (message < rows.size() && rows[message].rfind("Can't open file TALVO.TXT", 0) != 0) ++message;
  ASSERT_LT(message + 1, rows.size());
  EXPECT_EQ(tmuxtest::trimmed(rows[message]), "Can't open file TALVO.TXT");
  EXPECT_EQ(rows[message + 1].rfind("talvquiz: TALVO.TXT was looked for in ", 0), 0u) << rows[message + 1];
}

}  // namespace
