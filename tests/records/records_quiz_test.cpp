// SPDX-License-Identifier: MIT
// A verse typed in talvedit and saved reaches talvquiz as it was typed: the real programs one
// after the other in the same directory, on the same verse file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness/faked_time.h"
#include "tests/harness/plain_run.h"
#include "tests/harness/screen_cells.h"
#include "tests/harness/tmux_session.h"
#include "tests/harness/verse_fixture.h"
#include "tests/records/talvedit_session.h"

namespace {

using namespace recordtest;

constexpr const char* kVerse = "Over the silver water the lanterns of the harbour burn low and the boats come home";
constexpr const char* kAnswer = "Harbour lights";
constexpr const char* kQuizPause = "Try to guess by yourself, and then strike a key...";
constexpr const char* kQuizPrompt = "Make your choice:";

std::vector<std::string> window_lines(tmuxtest::Session& session) {
  const tmuxtest::Grid grid = tmuxtest::parse_capture(session.screen());
  std::vector<std::string> lines;
  for (int k = 0; k < 5; ++k) lines.push_back(tmuxtest::text_at(grid, kTextColumn, kTextRow + k, 60));
  return lines;
}

// Runs talvquiz in `dir` until it asks about the verse whose window lines are `typed`, and
// checks that it shows those lines and offers `answer`.
void expect_quiz_shows(const std::string& dir, const std::vector<std::string>& typed, const std::string& answer) {
  tmuxtest::Session quiz(TALVQUIZ_PATH, dir);
  bool found = false;
  for (int question = 0; question < 4 && !found; ++question) {
    ASSERT_TRUE(quiz.wait_for(kQuizPause)) << "question " << question;
    const std::vector<std::string> shown = window_lines(quiz);
    found = shown[0] == typed[0];
    if (found) {
      EXPECT_EQ(shown, typed);
    }
    quiz.send_keys({"x"});
    ASSERT_TRUE(quiz.wait_for(kQuizPrompt));
    if (found) {
      EXPECT_TRUE(quiz.wait_for(answer));
      break;
    }
    quiz.send_keys({"a"});
    ASSERT_TRUE(quiz.wait_for("right out of"));
    quiz.send_keys({"x"});
  }
  EXPECT_TRUE(found) << "the quiz asked about the new verse";
}

TEST(AcrossPrograms, AVerseTypedWithWordWrapShowsInTheQuizAsTyped) {
  const std::string dir = test_dir();
  install_help_file(dir);
  tmuxtest::write_file(dir + "/TALVO.TXT", tmuxtest::numbered_file(3));

  std::vector<std::string> typed;
  {
    Talvedit app(dir);
    ASSERT_TRUE(app.open_entry());
    app.type(kVerse);
    ASSERT_TRUE(app.shows("boats come home"));
    typed = window_lines(app.session());
    EXPECT_NE(tmuxtest::trimmed(typed[1]), "") << "the line wrapped";
    ASSERT_TRUE(app.finish_entry(kAnswer, "y"));
    ASSERT_TRUE(app.shows(kBackPrompt));
  }
  const std::string file = tmuxtest::read_file(dir + "/TALVO.TXT");
  ASSERT_EQ(file.size(), 4u * 320u);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(file.substr(3 * 320 + 60 * k, 60), typed[k]) << k;

  expect_quiz_shows(dir, typed, kAnswer);
}

// Accented letters and box characters typed in the editor are text, even those whose codes
// are the commands Alt-D ("á", 160), F1 ("╗", 187), Right ("═", 205) and F9 ("├", 195); a
// character code page 437 lacks ("€") only rings the bell. The record holds code page 437
// bytes and the quiz shows the verse as it was typed.
TEST(AcrossPrograms, AccentedTextTypedInTheEditorIsSavedInCodePage437AndShownByTheQuiz) {
  const std::string dir = test_dir();
  install_help_file(dir);
  tmuxtest::write_file(dir + "/TALVO.TXT", tmuxtest::numbered_file(3));

  const std::string line = "Café ü, á ╗═├ Über";
  std::vector<std::string> typed;
  {
    Talvedit app(dir);
    ASSERT_TRUE(app.open_entry());
    app.watch_bells();
    app.type("Café ü, á ╗═├ €Über");
    ASSERT_TRUE(app.text_line_is(0, line + std::string(60 - 18, ' ')));
    EXPECT_TRUE(app.bell_rung()) << "for the euro sign";
    EXPECT_TRUE(app.cursor_is(kTextColumn + 18, kTextRow));
    typed = window_lines(app.session());
    ASSERT_TRUE(app.finish_entry("Caf\xc3\xa9", "y"));
    ASSERT_TRUE(app.shows(kBackPrompt));
  }
  const std::string file = tmuxtest::read_file(dir + "/TALVO.TXT");
  ASSERT_EQ(file.size(), 4u * 320u);
  const std::string cp437 =
      "Caf\x82 \x81, \xA0 \xBB\xCD\xC3 \x9A"
      "ber";
  EXPECT_EQ(file.substr(3 * 320, 60), cp437 + std::string(60 - cp437.size(), ' '));
  expect_quiz_shows(dir, typed, "Caf\xc3\xa9");
}

// A verse file that ends in a piece shorter than a record (a copy cut short): the new record
// goes to the record boundary before the piece, so that both programs read it back exactly,
// and the piece's bytes are kept in TALVO.TXT.partial, which the save says.
TEST(AcrossPrograms, AnAppendOverABrokenEndReadsBackExactlyAndThePieceIsKept) {
  const std::string dir = test_dir();
  install_help_file(dir);
  const std::string piece = tmuxtest::numbered_record(7).substr(0, 150);
  tmuxtest::write_file(dir + "/TALVO.TXT", tmuxtest::numbered_file(3) + piece);

  const std::string note = "Saved. The broken end of the file is kept in TALVO.TXT.partial";
  std::vector<std::string> typed;
  {
    Talvedit app(dir);
    ASSERT_TRUE(app.open_entry());
    app.type("After the broken end");
    ASSERT_TRUE(app.shows("After the broken end"));
    typed = window_lines(app.session());
    ASSERT_TRUE(app.finish_entry(kAnswer, "y"));
    ASSERT_TRUE(app.shows(note));
    EXPECT_TRUE(app.row_is(16, std::string(9, ' ') + note)) << app.row(16);
    EXPECT_EQ(tmuxtest::pc_foreground(tmuxtest::cell_at(app.grid(), 9, 16)), 12);
    EXPECT_FALSE(app.session().wait_for(kBackPrompt, 300)) << "the note waits for a key";
    app.keys({"Enter"});
    ASSERT_TRUE(app.shows(kBackPrompt));

    app.keys({"y"});
    ASSERT_TRUE(app.open_browser());
    app.keys({"n", "n", "n"});
    ASSERT_TRUE(app.shows_record(3));
    EXPECT_TRUE(app.text_line_is(0, typed[0])) << app.text_line(0);
    EXPECT_TRUE(app.row_is(kAnswerRow, std::string(9, ' ') + "Answer: " + kAnswer)) << app.row(kAnswerRow);
  }
  const std::string file = tmuxtest::read_file(dir + "/TALVO.TXT");
  ASSERT_EQ(file.size(), 4u * 320u);
  EXPECT_EQ(file.substr(0, 3 * 320), tmuxtest::numbered_file(3));
  for (int k = 0; k < 5; ++k) EXPECT_EQ(file.substr(3 * 320 + 60 * k, 60), typed[k]) << k;
  EXPECT_EQ(tmuxtest::read_file(dir + "/TALVO.TXT.partial"), piece);

  expect_quiz_shows(dir, typed, kAnswer);
}

// A verse edited by a word in talvedit keeps its practice history: the quiz counts it among
// the verses learned, not as a new one, and the edit is kept in the history.
TEST(AcrossPrograms, AVerseEditedByAWordInTalveditKeepsItsPractice) {
  const std::string dir = test_dir();
  install_help_file(dir);
  tmuxtest::write_file(dir + "/TALVO.TXT", tmuxtest::numbered_file(4));
  const auto quiz = [&](int day, const std::vector<std::string>& args) {
    std::vector<std::string> env = tmuxtest::on_day(day);
    env.push_back("XDG_STATE_HOME=" + dir + "/state");
    tmuxtest::PlainRun run(dir, args, env);
    for (int k = 0; k < 12; ++k) run.send("\nA\n");
    run.close_input();
    EXPECT_EQ(run.wait_exit(), 0) << run.error_output();
    return run.output();
  };
  quiz(0, {"--plain", "--practice", "--new=4"});
  ASSERT_TRUE(quiz(0, {"--stats"}).starts_with("Verses: 4, learned: 4, new: 0\n"));
  {
    Talvedit app(dir);
    ASSERT_TRUE(app.open_browser());
    for (int k = 1; k <= 2; ++k) {
      app.keys({"n"});
      ASSERT_TRUE(app.shows_record(k));
    }
    app.keys({"e"});
    ASSERT_TRUE(app.shows(kEntryHeader));
    app.keys({"End"});
    app.type("s");
    ASSERT_TRUE(app.shows("Verse 02 under the hills"));
    ASSERT_TRUE(app.finish_entry(tmuxtest::numbered_answer(2), "y"));
    ASSERT_TRUE(app.shows(kBackPrompt));
  }
  const std::string file = tmuxtest::read_file(dir + "/TALVO.TXT");
  ASSERT_EQ(file.size(), 4u * 320u);
  EXPECT_EQ(tmuxtest::trimmed(file.substr(2 * 320, 60)), "Verse 02 under the hills") << "one word changed";
  EXPECT_TRUE(quiz(1, {"--stats"}).starts_with("Verses: 4, learned: 4, new: 0\n")) << "the edited verse is known";
  quiz(1, {"--plain", "--practice", "--ahead"});
  std::string reviews;
  for (const auto& e : std::filesystem::directory_iterator(dir + "/state/talvorine"))
    if (e.path().string().ends_with(".reviews")) reviews += tmuxtest::read_file(e.path().string());
  EXPECT_NE(reviews.find(" from="), std::string::npos) << "the old verse's reviews taken over: " << reviews;
}

}  // namespace
