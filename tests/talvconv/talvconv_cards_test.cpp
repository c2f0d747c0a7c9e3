// SPDX-License-Identifier: MIT
// Cards from a spreadsheet, made a verse file by talvconv and asked by the quiz, in an
// 80 x 25 tmux pane: the long verse wrapped into the verse window's five lines, the
// typographic apostrophe of an answer shown as a plain one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/screen_cells.h"
#include "tests/harness/tmux_session.h"

namespace {

// The verse window's interior: its first column and row.
constexpr int kVerseColumn = 10, kVerseRow = 5;
constexpr int kAnswersRow = 12;  // the first row of answers, "A  ..."

// Five lines that a wrap at 60 characters breaks where they end: each with the next word
// is longer than 60.
const std::vector<std::string> kLines = {
    "Tyger Tyger, burning bright, in the forests of the night,",
    "what immortal hand or eye could frame thy fearful symmetry?",
    "In what distant deeps or skies burnt the fire of thine eyes?",
    "On what wings dare he aspire? What the hand dare seize the",
    "fire? And what shoulder, and what art, could twist the sinew",
};

TEST(TalvconvCardsTest, ASpreadsheetsLongVersesAreAskedInFiveLines) {
  std::string verse;
  for (const std::string& line : kLines) verse += (verse.empty() ? "" : " ") + line;
  ASSERT_EQ(verse.size(), 298u) << "one line of a spreadsheet cell, without line breaks";
  const std::string dir = scratchtest::make_dir("talvconv_cards");
  tmuxtest::write_file(dir + "/cards.csv", "verse,answer\r\n\"" + verse + "\",Blake\u2019s Tyger\r\n\"" + verse +
                                               "\",\"Tyger, 1794\"\r\n\"" + verse + "\",Songs\r\n\"" + verse +
                                               "\",Experience\r\n");
  const std::string command = tmuxtest::shell_quote(TALVCONV_PATH) + " --from-csv cards.csv TALVO.TXT && exec " +
                              tmuxtest::shell_quote(TALVQUIZ_PATH) + " -n 1";
  tmuxtest::Session session(command, dir);
  ASSERT_TRUE(session.wait_for("1 out of 1"));
  ASSERT_TRUE(session.wait_for("strike a key"));
  tmuxtest::Grid grid = tmuxtest::parse_capture(session.screen());
  for (std::size_t k = 0; k < kLines.size(); ++k) {
    EXPECT_EQ(tmuxtest::trimmed(tmuxtest::text_at(grid, kVerseColumn, kVerseRow + static_cast<int>(k), 60)), kLines[k])
        << "verse line " << k + 1;
  }
  session.send_keys({"Space"});
  ASSERT_TRUE(session.wait_for("Make your choice"));
  grid = tmuxtest::parse_capture(session.screen());
  std::string answers;
  for (const int row : {kAnswersRow, kAnswersRow + 2}) answers += tmuxtest::text_at(grid, 0, row, 80);
  for (const char* answer : {"Blake's Tyger", "Tyger, 1794", "Songs", "Experience"})
    EXPECT_NE(answers.find(answer), std::string::npos) << answer << " in: " << answers;
  session.send_text("Q");
  EXPECT_EQ(session.wait_exit(), 0);
  EXPECT_EQ(session.standard_error(), "talvconv: 1 typographic character replaced by its plain form\n");
}

}  // namespace
