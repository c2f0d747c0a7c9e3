// The real talvquiz in an 80 x 25 tmux pane, each test in a directory of its own with its
// own verse file. Positions below count from 0: screen column, screen row.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/tmux_session.h"
#include "tests/harness/screen_cells.h"
#include "tests/harness/verse_fixture.h"

namespace {

using tmuxtest::Grid;
using tmuxtest::trimmed;

constexpr const char* kBanner = "Talvorine Quiz Version 2.1";
constexpr const char* kPause = "Try to guess by yourself, and then strike a key...";
constexpr const char* kPrompt = "Make your choice:  ";
const std::vector<std::string> kPraise = {"GOOD ANSWER", "KEEP IT UP ", "WAY TO GO  "};
const std::vector<std::string> kConsolation = {"Sorry, try again...", "Wrong answer", "Try harder"};

// Where the question screen puts things.
constexpr int kCountColumn = 34, kCountRow = 2;          // "%i out of %i"
constexpr int kVerseColumn = 10, kVerseRow = 5;          // the verse window's interior
constexpr int kPauseColumn = 14, kPauseRow = 14;
constexpr int kPromptColumn = 18, kPromptRow = 16;       // the echo follows at column 37
constexpr int kFeedbackColumn = 39, kFeedbackRow = 19;
constexpr int kCorrectColumn = 29, kCorrectRow = 21;
constexpr int kTallyColumn = 39, kTallyRow = 23;         // "%i right out of %i"

struct Slot {
  char letter;
  int column;  // of the letter; the answer starts three columns on
  int row;
  int width;   // columns up to the next slot or the box's edge
};
constexpr Slot kSlots[4] = {{'A', 18, 12, 25}, {'B', 43, 12, 22}, {'C', 18, 14, 25}, {'D', 43, 14, 22}};

std::string quiz_command() { return TALVQUIZ_PATH; }

// A directory holding `bytes` as the verse file `name`.
std::string dir_with_file(const std::string& tag, const std::string& name, const std::string& bytes) {
  const std::string dir = tmuxtest::make_temp_dir(tag);
  tmuxtest::write_file(dir + "/" + name, bytes);
  return dir;
}

class Quiz {
 public:
  explicit Quiz(const std::string& dir, const std::string& command = quiz_command()) : session_(command, dir) {}

  tmuxtest::Session& session() { return session_; }
  Grid grid() { return tmuxtest::parse_capture(session_.screen()); }
  Grid coloured_grid() { return tmuxtest::parse_capture(session_.screen_with_escapes()); }

  // Polls until `text` stands at (column, row).
  bool wait_at(int column, int row, const std::string& text, int timeout_ms = 10000) {
    return poll(timeout_ms, [&](const Grid& g) {
      return tmuxtest::text_at(g, column, row, static_cast<int>(text.size())) == text;
    });
  }

  bool poll(int timeout_ms, const std::function<bool(const Grid&)>& done) {
    return tmuxtest::poll_until(timeout_ms, [&] { return done(grid()); });
  }

  // Waits for question `number` of `q_limit` and its pause; the number of the verse shown.
  int wait_question(int number, int q_limit, int number_row = kVerseRow) {
    const std::string count = std::to_string(number) + " out of " + std::to_string(q_limit);
    EXPECT_TRUE(wait_at(kCountColumn, kCountRow, count)) << "no question " << count;
    EXPECT_TRUE(wait_at(kPauseColumn, kPauseRow, kPause));
    return tmuxtest::verse_number(tmuxtest::text_at(grid(), kVerseColumn, number_row, 60));
  }

  // Ends the pause and waits for the answers and the prompt.
  Grid show_answers(const std::string& key = "Space") {
    session_.send_keys({key});
    EXPECT_TRUE(wait_at(kPromptColumn, kPromptRow, kPrompt));
    return grid();
  }

  // The letter under which `answer` stands, or 0.
  static char letter_of(const Grid& g, const std::string& answer) {
    for (const Slot& s : kSlots)
      if (trimmed(tmuxtest::text_at(g, s.column + 3, s.row, s.width - 3)) == answer) return s.letter;
    return 0;
  }

  // Sends the letter and checks the feedback and the tally; then a key goes on.
  void answer(char letter, bool right, const std::string& right_answer, int score, int number) {
    session_.send_text(std::string(1, letter));
    const std::string tally = std::to_string(score) + " right out of " + std::to_string(number);
    ASSERT_TRUE(wait_at(kTallyColumn, kTallyRow, tally)) << "no tally " << tally;
    const Grid g = grid();
    const std::vector<std::string>& texts = right ? kPraise : kConsolation;
    bool found = false;
    for (const std::string& t : texts) found = found || tmuxtest::text_at(g, kFeedbackColumn, kFeedbackRow, 19) ==
                                                          t + std::string(19 - t.size(), ' ');
    EXPECT_TRUE(found) << "feedback: " << tmuxtest::text_at(g, kFeedbackColumn, kFeedbackRow, 19);
    const std::string correct = "Correct answer: " + right_answer;
    if (right) {
      EXPECT_EQ(trimmed(tmuxtest::text_at(g, kCorrectColumn, kCorrectRow, 40)), "");
    } else {
      EXPECT_EQ(trimmed(tmuxtest::text_at(g, kCorrectColumn, kCorrectRow, 40)), correct);
    }
    session_.send_keys({"Space"});
  }

  // Waits for the statistics screen and checks its three lines: the count of right answers,
  // the score and the remark on it.
  void expect_statistics(const std::string& answered, const std::string& score, const std::string& remark) {
    ASSERT_TRUE(wait_at(34, 3, "STATISTICS"));
    const Grid g = grid();
    EXPECT_EQ(tmuxtest::text_at(g, 12, 9, static_cast<int>(answered.size())), answered);
    EXPECT_EQ(tmuxtest::text_at(g, 12, 11, static_cast<int>(score.size())), score);
    EXPECT_EQ(trimmed(tmuxtest::text_at(g, 12, 13, 60)), remark);
  }

 private:
  tmuxtest::Session session_;
};

// ---------------------------------------------------------------------------------------
// Start-up failures.

TEST(QuizStartUp, NoVerseFileShowsTheBannerThenTheMessageAndExitsWithOne) {
  Quiz quiz(tmuxtest::make_temp_dir("quiz-nofile"));
  ASSERT_TRUE(quiz.wait_at(0, 1, kBanner));
  const Grid g = quiz.coloured_grid();
  EXPECT_EQ(trimmed(tmuxtest::text_at(g, 0, 2, 80)), "A verse quiz for the 80 x 25 screen");
  EXPECT_EQ(trimmed(tmuxtest::text_at(g, 0, 3, 80)), "Free to use and share");
  EXPECT_EQ(tmuxtest::pc_foreground(g[1][0]), 2);
  EXPECT_EQ(quiz.session().standard_output(), "") << "the message comes after the banner's pause";
  EXPECT_EQ(quiz.session().wait_exit(), 1);
  EXPECT_EQ(quiz.session().standard_output(), "\nCan't open file TALVO.TXT");
}

struct FewRecords {
  const char* name;
  int records;
};

void PrintTo(const FewRecords& f, std::ostream* os) { *os << f.name; }

class QuizTooFewRecords : public testing::TestWithParam<FewRecords> {};

TEST_P(QuizTooFewRecords, AreRefusedWithStatusZero) {
  Quiz quiz(dir_with_file("quiz-few", "TALVO.TXT", tmuxtest::numbered_file(GetParam().records)));
  ASSERT_TRUE(quiz.wait_at(0, 1, kBanner));
  EXPECT_EQ(quiz.session().wait_exit(), 0);
  EXPECT_EQ(quiz.session().standard_output(), "\nYou must have at least 4 records in TALVO.TXT");
}

INSTANTIATE_TEST_SUITE_P(Files, QuizTooFewRecords, testing::Values(FewRecords{"empty", 0}, FewRecords{"three", 3}),
                         [](const testing::TestParamInfo<FewRecords>& info) { return std::string(info.param.name); });

TEST(QuizStartUp, FindsTheVerseFileByItsLowerCaseNameAndQuitsWithQ) {
  Quiz quiz(dir_with_file("quiz-lower", "talvo.txt", tmuxtest::numbered_file(4) + std::string(100, 'x')));
  const int verse = quiz.wait_question(1, 4);
  EXPECT_GE(verse, 0);
  EXPECT_LT(verse, 4);
  quiz.show_answers();
  quiz.session().send_text("q");
  EXPECT_TRUE(quiz.wait_at(0, 1, kBanner));
  EXPECT_EQ(quiz.session().wait_exit(), 0);
  EXPECT_EQ(quiz.session().standard_output(), "");
}

// ---------------------------------------------------------------------------------------
// Whole quizzes.

// Four records whose answers are of every length: 9 characters, 19, a field of 20 with no
// NUL (read as its first 19) and an empty one.
const std::vector<std::string> kEdgeAnswers = {"Answer 00", "Answer 01 at length", "Answer 02 fills all",
                                               ""};

TEST(QuizRun, FourRecordsAnsweredRightThroughout) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) {
    const std::string field = i == 2 ? kEdgeAnswers[2] + "!" : kEdgeAnswers[static_cast<std::size_t>(i)];
    bytes += tmuxtest::record({"Verse 0" + std::to_string(i) + " under the hill", "where the grey wind goes"}, field);
  }
  Quiz quiz(dir_with_file("quiz-right", "TALVO.TXT", bytes));

  std::vector<bool> asked(4, false);
  for (int q = 1; q <= 4; ++q) {
    SCOPED_TRACE("question " + std::to_string(q));
    const int verse = quiz.wait_question(q, 4);
    ASSERT_GE(verse, 0);
    ASSERT_LT(verse, 4);
    EXPECT_FALSE(asked[static_cast<std::size_t>(verse)]) << "verse " << verse << " asked twice";
    asked[static_cast<std::size_t>(verse)] = true;
    const Grid g = quiz.show_answers();
    for (const std::string& a : kEdgeAnswers) EXPECT_NE(Quiz::letter_of(g, a), 0) << "answer '" << a << "' missing";
    const std::string& right = kEdgeAnswers[static_cast<std::size_t>(verse)];
    const char letter = Quiz::letter_of(g, right);
    ASSERT_NE(letter, 0);
    quiz.answer(letter, true, right, q, q);
  }

  ASSERT_NO_FATAL_FAILURE(quiz.expect_statistics("You answered 4 question(s) out of 4.", "This is a 100.0 score",
                                                 "Great Job you know the talvorines very well."));
  quiz.session().send_keys({"Space"});
  EXPECT_TRUE(quiz.wait_at(0, 1, kBanner));
  EXPECT_EQ(quiz.session().wait_exit(), 0);
}

TEST(QuizRun, TwentyRecordsAnsweredWrongThroughout) {
  Quiz quiz(dir_with_file("quiz-wrong", "TALVO.TXT", tmuxtest::numbered_file(20)));
  for (int q = 1; q <= 20; ++q) {
    SCOPED_TRACE("question " + std::to_string(q));
    const int verse = quiz.wait_question(q, 20);
    ASSERT_GE(verse, 0);
    const Grid g = quiz.show_answers();
    const std::string right = tmuxtest::numbered_answer(verse);
    const char letter = Quiz::letter_of(g, right);
    ASSERT_NE(letter, 0);
    const char wrong = letter == 'A' ? 'b' : 'a';
    quiz.answer(wrong, false, right, 0, q);
  }
  ASSERT_NO_FATAL_FAILURE(quiz.expect_statistics("You answered 0 question(s) out of 20.", "This is a 0.0 score",
                                                 "You need some work on the talvorines."));
  quiz.session().send_keys({"Space"});
  EXPECT_EQ(quiz.session().wait_exit(), 0);
}

// ---------------------------------------------------------------------------------------
// The keys at the pause and at the prompt.

TEST(QuizKeys, QAtTheFirstPromptEndsWithTheBannerAndNoStatistics) {
  Quiz quiz(dir_with_file("quiz-quit", "TALVO.TXT", tmuxtest::numbered_file(5)));
  quiz.wait_question(1, 5);
  quiz.show_answers();
  quiz.session().send_text("Q");
  ASSERT_TRUE(quiz.wait_at(0, 1, kBanner));
  const Grid g = quiz.grid();
  for (int y = 4; y < 25; ++y) EXPECT_EQ(trimmed(tmuxtest::text_at(g, 0, y, 80)), "") << "row " << y;
  EXPECT_EQ(quiz.session().wait_exit(), 0);
  EXPECT_EQ(quiz.session().standard_output(), "");
}

// Nothing answers but A to D and Q, and no key is taken twice: neither the key that ends
// the pause, nor the scan code of a key without a character (F7's is the code of 'A').
TEST(QuizKeys, OnlyALetterAtThePromptAnswers) {
  Quiz quiz(dir_with_file("quiz-keys", "TALVO.TXT", tmuxtest::numbered_file(4)));
  const int verse = quiz.wait_question(1, 4);
  const auto no_feedback = [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const Grid g = quiz.grid();
    return trimmed(tmuxtest::text_at(g, kFeedbackColumn, kFeedbackRow, 20)) == "" &&
           tmuxtest::text_at(g, kPromptColumn, kPromptRow, 19) == kPrompt;
  };

  quiz.show_answers("a");
  EXPECT_TRUE(no_feedback()) << "the key that ended the pause was taken as an answer";

  quiz.session().send_text("X");
  EXPECT_TRUE(quiz.wait_at(kPromptColumn, kPromptRow, std::string(kPrompt) + "X"));
  EXPECT_TRUE(no_feedback());
  EXPECT_EQ(tmuxtest::text_at(quiz.grid(), kPromptColumn, kPromptRow + 1, 13), "  (Q to quit)");

  quiz.session().send_keys({"F7"});
  EXPECT_TRUE(no_feedback()) << "a function key's scan code was taken as a letter";

  const Grid g = quiz.grid();
  const std::string right = tmuxtest::numbered_answer(verse);
  const char letter = Quiz::letter_of(g, right);
  ASSERT_NE(letter, 0);
  quiz.answer(static_cast<char>(letter - 'A' + 'a'), true, right, 1, 1);

  // F7 at the next pause is one key too: its scan code does not answer question 2.
  quiz.wait_question(2, 4);
  quiz.show_answers("F7");
  EXPECT_TRUE(no_feedback());
  quiz.session().send_text("q");
  EXPECT_EQ(quiz.session().wait_exit(), 0);
}

// ---------------------------------------------------------------------------------------
// The question screen's colours and frame.

TEST(QuizScreen, ColoursAndFrameOfTheQuestionScreen) {
  Quiz quiz(dir_with_file("quiz-colours", "TALVO.TXT", tmuxtest::numbered_file(4)));
  const int verse = quiz.wait_question(1, 4);
  quiz.show_answers();
  const Grid g = quiz.coloured_grid();
  ASSERT_EQ(g.size(), 25u);
  const auto attr = [&](int x, int y) { return tmuxtest::pc_attribute(g[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]); };

  // The heading, light green on black, above the red panel of columns 2 to 77, rows 2 to 23.
  EXPECT_EQ(tmuxtest::text_at(g, 21, 0, 37), "TEST YOUR KNOWLEDGE OF THE TALVORINES");
  EXPECT_EQ(attr(21, 0), 0x0A);
  EXPECT_EQ(attr(1, 2) >> 4, 0);
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{2, 2}, {77, 2}, {2, 23}, {77, 23}, {8, 6}, {71, 6}, {13, 14}, {65, 14}})
    EXPECT_EQ(attr(x, y) >> 4, 4) << "panel at " << x << "," << y;
  EXPECT_EQ(attr(78, 10) >> 4, 0);
  EXPECT_EQ(tmuxtest::text_at(g, kCountColumn, kCountRow, 10), "1 out of 4");
  EXPECT_EQ(attr(kCountColumn, kCountRow), 0x40);

  // The verse window: columns 9 to 70, rows 4 to 10, double lines at top and bottom, single
  // at the sides, the title centred, all in dark grey on light grey.
  using tmuxtest::repeated;
  EXPECT_EQ(tmuxtest::text_at(g, 9, 4, 62), "╒" + repeated("═", 21) + "  View Talvorine  " + repeated("═", 21) + "╕");
  EXPECT_EQ(tmuxtest::text_at(g, 9, 10, 62), "╘" + repeated("═", 60) + "╛");
  for (int y = 5; y <= 9; ++y) {
    EXPECT_EQ(tmuxtest::text_at(g, 9, y, 1), "│");
    EXPECT_EQ(tmuxtest::text_at(g, 70, y, 1), "│");
  }
  for (int y = 4; y <= 10; ++y) {
    for (int x = 9; x <= 70; ++x) {
      const tmuxtest::Cell& cell = g[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      if (cell.glyph == " ") {
        ASSERT_EQ(tmuxtest::pc_background(cell), 7) << "verse window at " << x << "," << y;
      } else {
        ASSERT_EQ(attr(x, y), 0x78) << "verse window at " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(trimmed(tmuxtest::text_at(g, kVerseColumn, kVerseRow, 60)), "Verse 0" + std::to_string(verse) + " under the hill");

  // The answer box: columns 14 to 64, rows 11 to 17, light grey; answers black, the
  // prompt red.
  for (int y = 11; y <= 17; ++y)
    for (int x = 14; x <= 64; ++x) ASSERT_EQ(attr(x, y) >> 4, 7) << "answer box at " << x << "," << y;
  EXPECT_EQ(attr(13, 12) >> 4, 4);
  EXPECT_EQ(attr(65, 12) >> 4, 4);
  EXPECT_EQ(attr(kSlots[0].column, kSlots[0].row), 0x70);
  EXPECT_EQ(attr(kSlots[3].column + 3, kSlots[3].row), 0x70);
  EXPECT_EQ(attr(kPromptColumn, kPromptRow), 0x74);
  EXPECT_EQ(attr(kPromptColumn + 2, kPromptRow + 1), 0x74);

  quiz.session().send_text("q");
  EXPECT_EQ(quiz.session().wait_exit(), 0);
}

// ---------------------------------------------------------------------------------------
// Control bytes in a verse.

// An answer with the characters that the console acts on: line feeds enough to scroll the
// screen, a carriage return, a bell and a backspace. They show as blanks.
std::string control_answer(int i) { return "\n\n\n\n\n\rAns\a\b" + std::to_string(i); }
std::string shown_control_answer(int i) { return "      Ans  " + std::to_string(i); }

// The first question is answered wrong, so that "Correct answer: " shows such an answer on
// the whole screen, the second right.
TEST(QuizScreen, ControlBytesInAVerseShowAsGlyphsAndLeaveTheTerminalAlone) {
  std::string low;
  for (int c = 0; c < 32; ++c) low += static_cast<char>(c);
  std::string high(1, '\x7f');
  for (int c = 128; c < 160; ++c) high += static_cast<char>(c);
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += tmuxtest::record({low, high, "Verse " + std::to_string(i)}, control_answer(i));
  const std::string dir = dir_with_file("quiz-control", "TALVO.TXT", bytes);
  Quiz quiz(dir, "stty -g >stty-before.txt; " + quiz_command() + "; s=$?; stty -g >stty-after.txt; exit $s");

  std::string expected_low;
  for (const char c : low) expected_low += tmuxtest::cp437_glyph(static_cast<unsigned char>(c));
  std::string expected_high;
  for (const char c : high) expected_high += tmuxtest::cp437_glyph(static_cast<unsigned char>(c));

  for (int q = 1; q <= 2; ++q) {
    SCOPED_TRACE("question " + std::to_string(q));
    const int verse = quiz.wait_question(q, 4, kVerseRow + 2);
    ASSERT_GE(verse, 0);
    const Grid g = quiz.show_answers();
    EXPECT_EQ(tmuxtest::text_at(g, kVerseColumn, kVerseRow, 60), expected_low + std::string(28, ' '));
    EXPECT_EQ(tmuxtest::text_at(g, kVerseColumn, kVerseRow + 1, 60), expected_high + std::string(27, ' '));
    // Everything around the verse stands where it belongs.
    EXPECT_EQ(tmuxtest::text_at(g, 21, 0, 37), "TEST YOUR KNOWLEDGE OF THE TALVORINES");
    EXPECT_EQ(tmuxtest::text_at(g, 9, 5, 1), "│");
    EXPECT_EQ(tmuxtest::text_at(g, 70, 5, 1), "│");
    EXPECT_EQ(tmuxtest::text_at(g, 70, 6, 1), "│");
    EXPECT_EQ(tmuxtest::text_at(g, 31, 4, 18), "  View Talvorine  ");
    EXPECT_EQ(tmuxtest::text_at(g, 0, 1, 2), "  ");
    const std::string right = shown_control_answer(verse);
    const char letter = Quiz::letter_of(g, right);
    ASSERT_NE(letter, 0);
    if (q == 1) {
      quiz.answer(letter == 'A' ? 'B' : 'A', false, right, 0, 1);
    } else {
      quiz.answer(letter, true, right, 1, 2);
    }
  }
  quiz.wait_question(3, 4, kVerseRow + 2);
  quiz.show_answers();
  quiz.session().send_text("Q");
  EXPECT_EQ(quiz.session().wait_exit(), 0);
  const std::string before = tmuxtest::read_file(dir + "/stty-before.txt");
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(tmuxtest::read_file(dir + "/stty-after.txt"), before);
}

}  // namespace
