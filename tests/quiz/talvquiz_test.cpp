// SPDX-License-Identifier: MIT
// The real talvquiz in an 80 x 25 tmux pane, each test in a directory of its own with its
// own verse file. Positions below count from 0: screen column, screen row.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "practice/keys.h"
#include "tests/harness/faked_time.h"
#include "tests/harness/screen_cells.h"
#include "tests/harness/tmux_session.h"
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
constexpr int kCountColumn = 34, kCountRow = 2;  // "%i out of %i"
constexpr int kVerseColumn = 10, kVerseRow = 5;  // the verse window's interior
constexpr int kPauseColumn = 14, kPauseRow = 14;
constexpr int kPromptColumn = 18, kPromptRow = 16;  // the echo follows at column 37
constexpr int kFeedbackColumn = 39, kFeedbackRow = 19;
constexpr int kCorrectColumn = 29, kCorrectRow = 21;
constexpr int kTallyColumn = 39, kTallyRow = 23;  // "%i right out of %i"

struct Slot {
  char letter;
  int column;  // of the letter; the answer starts three columns on
  int row;
  int width;  // columns up to the next slot or the box's edge
};
constexpr Slot kSlots[4] = {{'A', 18, 12, 25}, {'B', 43, 12, 22}, {'C', 18, 14, 25}, {'D', 43, 14, 22}};

std::string quiz_command() { return TALVQUIZ_PATH; }

// A directory holding `bytes` as the verse file `name`.
std::string dir_with_file(const std::string& tag, const std::string& name, const std::string& bytes) {
  const std::string dir = scratchtest::make_dir(tag);
  tmuxtest::write_file(dir + "/" + name, bytes);
  return dir;
}

class Quiz {
 public:
  explicit Quiz(const std::string& dir, const std::string& command = quiz_command(),
                const tmuxtest::Options& options = {})
      : session_(command, dir, options) {}

  tmuxtest::Session& session() { return session_; }
  Grid grid() { return tmuxtest::parse_capture(session_.screen()); }
  Grid coloured_grid() { return tmuxtest::parse_capture(session_.screen_with_escapes()); }

  // Polls until `text` stands at (column, row).
  // `text` is UTF-8, one character a cell: its cells are counted by the bytes that begin a
  // character, so a letter such as "é" takes one cell, as on the screen.
  bool wait_at(int column, int row, const std::string& text, int timeout_ms = tmuxtest::kWaitMs) {
    const auto cells =
        std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    return poll(timeout_ms,
                [&](const Grid& g) { return tmuxtest::text_at(g, column, row, static_cast<int>(cells)) == text; });
  }

  // Polls until `done` holds for the screen, then lets the screen settle.
  bool poll(int timeout_ms, const std::function<bool(const Grid&)>& done) {
    const bool held = tmuxtest::poll_until(timeout_ms, [&] { return done(grid()); });
    if (held) session_.settle();
    return held;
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
    expect_feedback(right, right_answer, score, number);
  }

  // Checks the feedback and the tally: praise, or consolation and the right answer (at
  // `column`, in a line of `width`; `note` instead of "Correct answer: " after praise when
  // given); then a key goes on.
  void expect_feedback(bool right, const std::string& right_answer, int score, int number, int column = kCorrectColumn,
                       int width = 40, const std::string& note = "") {
    const std::string tally = std::to_string(score) + " right out of " + std::to_string(number);
    ASSERT_TRUE(wait_at(kTallyColumn, kTallyRow, tally)) << "no tally " << tally;
    const std::vector<std::string>& texts = right ? kPraise : kConsolation;
    const auto has_feedback = [&](const Grid& g) {
      return std::ranges::any_of(texts, [&](const std::string& t) {
        return tmuxtest::text_at(g, kFeedbackColumn, kFeedbackRow, 19) == t + std::string(19 - t.size(), ' ');
      });
    };
    // A question asked again can find the tally of the one before still standing, so the
    // feedback itself is waited for.
    poll(tmuxtest::kWaitMs, has_feedback);
    const Grid g = grid();
    EXPECT_TRUE(has_feedback(g)) << "feedback: " << tmuxtest::text_at(g, kFeedbackColumn, kFeedbackRow, 19);
    const std::string correct = (note.empty() ? "Correct answer: " : note) + right_answer;
    if (right && note.empty()) {
      EXPECT_EQ(trimmed(tmuxtest::text_at(g, column, kCorrectRow, width)), "");
    } else {
      EXPECT_EQ(trimmed(tmuxtest::text_at(g, column, kCorrectRow, width)), correct);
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

// Where the installed sample verse file and sample verses are; the build's own stand in
// for them where nothing is installed.
std::string installed_data(const std::string& name) { return std::string(TALV_INSTALLED_DATA_DIR) + "/" + name; }
std::string sample_data(const std::string& name) {
  return std::filesystem::exists(installed_data(name)) ? installed_data(name)
                                                       : std::string(TALV_BUILD_DATA_DIR) + "/" + name;
}

// The line that says how to make a verse file of one's own, at the end of both notes.
std::string ways_to_make_one(const std::string& sample_verses) {
  return "make one there with talvedit, or from the sample verses with: talvconv --to-verses " + sample_verses +
         " TALVO.TXT";
}

TEST(QuizStartUp, NoVerseFileAndNoSampleShowsTheBannerThenTheMessageAndExitsWithOne) {
  if (std::filesystem::exists(installed_data("TALVO.TXT")))
    GTEST_SKIP() << "a sample verse file is installed in " << TALV_INSTALLED_DATA_DIR;
  const std::string dir = scratchtest::make_dir("quiz-nofile");
  Quiz quiz(dir, tmuxtest::shell_quote(tmuxtest::copy_without_data(TALVQUIZ_PATH)));
  ASSERT_TRUE(quiz.wait_at(0, 1, kBanner));
  const Grid g = quiz.coloured_grid();
  EXPECT_EQ(trimmed(tmuxtest::text_at(g, 0, 2, 80)), "A verse quiz for the 80 x 25 screen");
  EXPECT_EQ(trimmed(tmuxtest::text_at(g, 0, 3, 80)), "Free to use and share");
  EXPECT_EQ(tmuxtest::pc_foreground(g[1][0]), 2);
  EXPECT_EQ(quiz.session().standard_output(), "") << "the message comes after the banner's pause";
  EXPECT_EQ(quiz.session().wait_exit(), 1);
  EXPECT_EQ(quiz.session().standard_output(), "\nCan't open file TALVO.TXT");
  EXPECT_EQ(quiz.session().standard_error(), "talvquiz: TALVO.TXT was looked for in " +
                                                 std::filesystem::canonical(dir).string() + "; " +
                                                 ways_to_make_one(installed_data("verses.txt")) + "\n");
}

TEST(QuizStartUp, AnEmptyDirectoryRunsOnTheSampleAndSaysSoOnceTheScreenIsGone) {
  const std::string dir = scratchtest::make_dir("quiz-sample");
  const std::string sample = sample_data("TALVO.TXT");
  const std::string sample_bytes = tmuxtest::read_file(sample);
  Quiz quiz(dir);
  const int verse = quiz.wait_question(1, 20);
  EXPECT_EQ(verse, -1) << "a verse of the sample, not of the tests' own files";
  EXPECT_EQ(quiz.session().standard_error(), "") << "said at the end";
  quiz.show_answers();
  quiz.session().send_text("q");
  EXPECT_EQ(quiz.session().wait_exit(), 0);
  EXPECT_EQ(quiz.session().standard_output(), "");
  EXPECT_EQ(quiz.session().standard_error(), "talvquiz: no TALVO.TXT in " + std::filesystem::canonical(dir).string() +
                                                 ", so the quiz used the sample verses " + sample + " (read only); " +
                                                 ways_to_make_one(sample_data("verses.txt")) + "\n");
  EXPECT_EQ(tmuxtest::read_file(sample), sample_bytes);
  EXPECT_FALSE(std::filesystem::exists(dir + "/TALVO.TXT"));
}

// A verse file named on the command line, from another directory: its records are asked,
// and TALVO.TXT where the quiz started is not looked at.
TEST(QuizStartUp, AFileNamedOnTheCommandLineIsTheVerseFile) {
  const std::string top = scratchtest::make_dir("quiz-named");
  std::filesystem::create_directory(top + "/start");
  std::filesystem::create_directory(top + "/collection");
  tmuxtest::write_file(top + "/start/TALVO.TXT", tmuxtest::numbered_file(4));
  tmuxtest::write_file(top + "/collection/poems.dat", tmuxtest::numbered_file(5));
  Quiz quiz(top + "/start", quiz_command() + " ../collection/poems.dat");
  const int verse = quiz.wait_question(1, 5);
  EXPECT_GE(verse, 0);
  EXPECT_LT(verse, 5);
  quiz.show_answers();
  quiz.session().send_text("q");
  EXPECT_EQ(quiz.session().wait_exit(), 0);
  EXPECT_EQ(quiz.session().standard_output(), "");
  EXPECT_EQ(quiz.session().standard_error(), "");
}

struct NamedRefusal {
  const char* name;
  int records;  // -1: no file of that name
  const char* message;
  int status;
};

void PrintTo(const NamedRefusal& r, std::ostream* os) { *os << r.name; }

class QuizNamedFileRefused : public testing::TestWithParam<NamedRefusal> {};

// The messages name the file as it was given; a named file needs no advice on making one.
TEST_P(QuizNamedFileRefused, WithItsNameAsGiven) {
  const NamedRefusal& r = GetParam();
  const std::string dir = scratchtest::make_dir("quiz-named-refused");
  std::filesystem::create_directory(dir + "/sub");
  if (r.records >= 0) tmuxtest::write_file(dir + "/sub/few.dat", tmuxtest::numbered_file(r.records));
  tmuxtest::write_file(dir + "/TALVO.TXT", tmuxtest::numbered_file(4));
  Quiz quiz(dir, quiz_command() + " sub/few.dat");
  ASSERT_TRUE(quiz.wait_at(0, 1, kBanner));
  EXPECT_EQ(quiz.session().wait_exit(), r.status);
  EXPECT_EQ(quiz.session().standard_output(), r.message);
  EXPECT_EQ(quiz.session().standard_error(), "");
}

INSTANTIATE_TEST_SUITE_P(Files, QuizNamedFileRefused,
                         testing::Values(NamedRefusal{"missing", -1, "\nCan't open file sub/few.dat", 1},
                                         NamedRefusal{"three_records", 3,
                                                      "\nYou must have at least 4 records in sub/few.dat", 0}),
                         [](const testing::TestParamInfo<NamedRefusal>& info) { return std::string(info.param.name); });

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
const std::vector<std::string> kEdgeAnswers = {"Answer 00", "Answer 01 at length", "Answer 02 fills all", ""};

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
  const auto attr = [&](int x, int y) {
    return tmuxtest::pc_attribute(g[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
  };

  // The heading, light green on black, above the red panel of columns 2 to 77, rows 2 to 23.
  EXPECT_EQ(tmuxtest::text_at(g, 21, 0, 37), "TEST YOUR KNOWLEDGE OF THE TALVORINES");
  EXPECT_EQ(attr(21, 0), 0x0A);
  EXPECT_EQ(attr(1, 2) >> 4, 0);
  for (const auto& [x, y] :
       std::vector<std::pair<int, int>>{{2, 2}, {77, 2}, {2, 23}, {77, 23}, {8, 6}, {71, 6}, {13, 14}, {65, 14}})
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
  EXPECT_EQ(trimmed(tmuxtest::text_at(g, kVerseColumn, kVerseRow, 60)),
            "Verse 0" + std::to_string(verse) + " under the hill");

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

// ---------------------------------------------------------------------------------------
// Options: the test's length, every record, the review, practice.

// Waits for question `number` of `q_limit` and shows its answers; the verse's number and the
// letter that answers it right, or wrong (the first other letter).
std::pair<int, char> letter_for(Quiz& quiz, int number, int q_limit, bool right) {
  const int verse = quiz.wait_question(number, q_limit);
  EXPECT_GE(verse, 0);
  const Grid g = quiz.show_answers();
  const char letter = Quiz::letter_of(g, tmuxtest::numbered_answer(verse));
  EXPECT_NE(letter, 0) << "the right answer is not offered";
  return {verse, right ? letter : (letter == 'A' ? 'B' : 'A')};
}

// The verse asked by the question on the screen, answered right or wrong; the verse's number.
int answer_shown(Quiz& quiz, int number, int q_limit, bool right, int score) {
  const auto [verse, letter] = letter_for(quiz, number, q_limit, right);
  quiz.answer(letter, right, tmuxtest::numbered_answer(verse), score, number);
  return verse;
}

std::string quiz_with(const std::string& options) { return quiz_command() + " " + options; }

constexpr const char* kReviewHeading = "REVIEW OF THE QUESTIONS YOU MISSED";
constexpr int kReviewHeadingColumn = 23;
constexpr int kGivenRow = 12, kRightRow = 14, kReviewColumn = 18;

// The review screen's lines for a missed question: where it stands, the verse, the answer
// given and the right one. The page is awaited whole, so that no line is read before the
// page it belongs to has reached the pane.
void expect_review_of(Quiz& quiz, const std::string& where, int verse, const std::string& given,
                      const std::string& right) {
  const auto row = [](const Grid& g) {
    const std::string text = trimmed(tmuxtest::text_at(g, 0, kCountRow, 80));
    return text.substr(std::min(text.find_first_not_of(' '), text.size()));
  };
  const auto verse_of = [](const Grid& g) {
    return tmuxtest::verse_number(tmuxtest::text_at(g, kVerseColumn, kVerseRow, 60));
  };
  const auto given_of = [](const Grid& g) { return trimmed(tmuxtest::text_at(g, kReviewColumn, kGivenRow, 46)); };
  const auto right_of = [](const Grid& g) { return trimmed(tmuxtest::text_at(g, kReviewColumn, kRightRow, 46)); };
  quiz.poll(tmuxtest::kWaitMs, [&](const Grid& g) {
    return row(g) == where && verse_of(g) == verse && given_of(g) == "Your answer:  " + given &&
           right_of(g) == "Right answer: " + right;
  });
  const Grid g = quiz.grid();
  ASSERT_EQ(row(g), where);
  EXPECT_EQ(verse_of(g), verse);
  EXPECT_EQ(given_of(g), "Your answer:  " + given);
  EXPECT_EQ(right_of(g), "Right answer: " + right);
}

TEST(QuizOptions, ThreeQuestionsAndAReviewOfTheOneMissed) {
  Quiz quiz(dir_with_file("quiz-review", "TALVO.TXT", tmuxtest::numbered_file(6)), quiz_with("--questions=3 --review"));
  const int missed = quiz.wait_question(1, 3);
  const Grid answers = quiz.show_answers();
  const std::string right = tmuxtest::numbered_answer(missed);
  const char right_letter = Quiz::letter_of(answers, right);
  ASSERT_NE(right_letter, 0);
  const char wrong_letter = right_letter == 'A' ? 'B' : 'A';
  std::string wrong;
  for (const Slot& s : kSlots)
    if (s.letter == wrong_letter) wrong = trimmed(tmuxtest::text_at(answers, s.column + 3, s.row, s.width - 3));
  quiz.answer(wrong_letter, false, right, 0, 1);
  answer_shown(quiz, 2, 3, true, 1);
  answer_shown(quiz, 3, 3, true, 2);
  ASSERT_NO_FATAL_FAILURE(quiz.expect_statistics("You answered 2 question(s) out of 3.", "This is a 66.7 score",
                                                 "You have a moderate understanding of the talvorines."));
  quiz.session().send_keys({"Space"});

  ASSERT_NO_FATAL_FAILURE(expect_review_of(quiz, "Missed 1 of 1: question 1 of 3", missed,
                                           std::string(1, wrong_letter) + ". " + wrong,
                                           std::string(1, right_letter) + ". " + right));
  // In the question screen's style: the heading light green on black, the red panel, the
  // framed verse window in dark grey on light grey, the light grey answer box.
  const Grid g = quiz.coloured_grid();
  const auto attr = [&](int x, int y) {
    return tmuxtest::pc_attribute(g[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
  };
  EXPECT_EQ(tmuxtest::text_at(g, kReviewHeadingColumn, 0, 34), kReviewHeading);
  EXPECT_EQ(attr(kReviewHeadingColumn, 0), 0x0A);
  EXPECT_EQ(attr(2, 2) >> 4, 4);
  EXPECT_EQ(attr(77, 23) >> 4, 4);
  EXPECT_EQ(tmuxtest::text_at(g, 9, 4, 62),
            "╒" + tmuxtest::repeated("═", 21) + "  View Talvorine  " + tmuxtest::repeated("═", 21) + "╕");
  EXPECT_EQ(attr(9, 4), 0x78);
  EXPECT_EQ(attr(kVerseColumn, kVerseRow), 0x78);
  EXPECT_EQ(attr(kReviewColumn, kGivenRow), 0x70);
  EXPECT_EQ(attr(14, 11) >> 4, 7);
  EXPECT_EQ(attr(64, 17) >> 4, 7);
  EXPECT_EQ(trimmed(tmuxtest::text_at(g, kReviewColumn, 16, 46)), "Space or PgDn: next   Backspace or PgUp: back");
  EXPECT_EQ(trimmed(tmuxtest::text_at(g, kReviewColumn, 17, 46)), "  (Esc or Q to end)");
  EXPECT_EQ(attr(kReviewColumn, 16), 0x74);

  // Back at the first does nothing; on past the last ends with the banner.
  quiz.session().send_keys({"BSpace"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(tmuxtest::text_at(quiz.grid(), kReviewHeadingColumn, 0, 34), kReviewHeading);
  quiz.session().send_keys({"Space"});
  EXPECT_TRUE(quiz.wait_at(0, 1, kBanner));
  EXPECT_EQ(quiz.session().wait_exit(), 0);
}

TEST(QuizOptions, TheReviewGoesOnAndBackAndEndsWithEscape) {
  Quiz quiz(dir_with_file("quiz-review-keys", "TALVO.TXT", tmuxtest::numbered_file(5)), quiz_with("-n 2 --review"));
  std::vector<int> verses;
  std::vector<std::string> given;
  std::vector<std::string> rights;  // the right answers with the letters they stood at
  for (int q = 1; q <= 2; ++q) {
    const int verse = quiz.wait_question(q, 2);
    const Grid g = quiz.show_answers();
    const std::string right = tmuxtest::numbered_answer(verse);
    const char letter = Quiz::letter_of(g, right);
    ASSERT_NE(letter, 0);
    const char wrong = letter == 'D' ? 'C' : 'D';
    for (const Slot& s : kSlots)
      if (s.letter == wrong)
        given.push_back(std::string(1, wrong) + ". " + trimmed(tmuxtest::text_at(g, s.column + 3, s.row, s.width - 3)));
    rights.push_back(std::string(1, letter) + ". " + right);
    verses.push_back(verse);
    quiz.answer(wrong, false, right, 0, q);
  }
  ASSERT_NO_FATAL_FAILURE(quiz.expect_statistics("You answered 0 question(s) out of 2.", "This is a 0.0 score",
                                                 "You need some work on the talvorines."));
  quiz.session().send_keys({"Space"});
  ASSERT_NO_FATAL_FAILURE(expect_review_of(quiz, "Missed 1 of 2: question 1 of 2", verses[0], given[0], rights[0]));
  quiz.session().send_keys({"PageDown"});
  ASSERT_NO_FATAL_FAILURE(expect_review_of(quiz, "Missed 2 of 2: question 2 of 2", verses[1], given[1], rights[1]));
  quiz.session().send_keys({"PageUp"});
  ASSERT_NO_FATAL_FAILURE(expect_review_of(quiz, "Missed 1 of 2: question 1 of 2", verses[0], given[0], rights[0]));
  quiz.session().send_keys({"Enter"});
  ASSERT_NO_FATAL_FAILURE(expect_review_of(quiz, "Missed 2 of 2: question 2 of 2", verses[1], given[1], rights[1]));
  quiz.session().send_keys({"BSpace"});
  ASSERT_NO_FATAL_FAILURE(expect_review_of(quiz, "Missed 1 of 2: question 1 of 2", verses[0], given[0], rights[0]));
  quiz.session().send_keys({"Escape"});
  EXPECT_TRUE(quiz.wait_at(0, 1, kBanner));
  EXPECT_EQ(quiz.session().wait_exit(), 0);
}

TEST(QuizOptions, AReviewWithNothingMissedSaysSoInOneLine) {
  Quiz quiz(dir_with_file("quiz-review-none", "TALVO.TXT", tmuxtest::numbered_file(4)), quiz_with("--review -n1"));
  answer_shown(quiz, 1, 1, true, 1);
  ASSERT_NO_FATAL_FAILURE(quiz.expect_statistics("You answered 1 question(s) out of 1.", "This is a 100.0 score",
                                                 "Great Job you know the talvorines very well."));
  quiz.session().send_keys({"Space"});
  ASSERT_TRUE(quiz.session().wait_for("No question was missed: there is nothing to review."));
  const Grid g = quiz.grid();
  int lines = 0;
  for (int y = 0; y < 25; ++y) lines += trimmed(tmuxtest::text_at(g, 0, y, 80)).empty() ? 0 : 1;
  EXPECT_EQ(lines, 1);
  quiz.session().send_keys({"Space"});
  EXPECT_TRUE(quiz.wait_at(0, 1, kBanner));
  EXPECT_EQ(quiz.session().wait_exit(), 0);
}

// With every record to draw from, questions and answers come from past the first 100: of
// 1000 records, the two questions' eight records all among the first 100 once in 10^8.
TEST(QuizOptions, AllDrawsFromPastTheHundredthRecord) {
  Quiz quiz(dir_with_file("quiz-all", "TALVO.TXT", tmuxtest::numbered_file(1000)), quiz_with("--all -n 2"));
  int highest = -1;
  for (int q = 1; q <= 2; ++q) {
    const int verse = quiz.wait_question(q, 2);
    highest = std::max(highest, verse);
    const Grid g = quiz.show_answers();
    for (const Slot& s : kSlots) {
      int number = -1;
      std::sscanf(tmuxtest::text_at(g, s.column + 3, s.row, s.width - 3).c_str(), "Answer %d", &number);
      EXPECT_GE(number, 0);
      EXPECT_LT(number, 1000);
      highest = std::max(highest, number);
    }
    const char letter = Quiz::letter_of(g, tmuxtest::numbered_answer(verse));
    ASSERT_NE(letter, 0);
    quiz.answer(letter, true, tmuxtest::numbered_answer(verse), q, q);
  }
  EXPECT_GE(highest, 100);
  ASSERT_NO_FATAL_FAILURE(quiz.expect_statistics("You answered 2 question(s) out of 2.", "This is a 100.0 score",
                                                 "Great Job you know the talvorines very well."));
  quiz.session().send_keys({"Space"});
  EXPECT_EQ(quiz.session().wait_exit(), 0);
}

// Every record or the first hundred: a file of too few is refused the same way.
TEST(QuizOptions, AllOnTooFewRecordsIsRefusedAsWithout) {
  Quiz quiz(dir_with_file("quiz-all-few", "TALVO.TXT", tmuxtest::numbered_file(3) + "piece"), quiz_with("--all -n 2"));
  ASSERT_TRUE(quiz.wait_at(0, 1, kBanner));
  EXPECT_EQ(quiz.session().wait_exit(), 0);
  EXPECT_EQ(quiz.session().standard_output(), "\nYou must have at least 4 records in TALVO.TXT");
}

struct BadCommandLine {
  const char* name;
  const char* options;
  const char* message;  // the first line on standard error
};

void PrintTo(const BadCommandLine& c, std::ostream* os) { *os << c.name; }

class QuizBadOptions : public testing::TestWithParam<BadCommandLine> {};

TEST_P(QuizBadOptions, AreRefusedWithStatusTwo) {
  const BadCommandLine c = GetParam();
  Quiz quiz(dir_with_file("quiz-bad-option", "TALVO.TXT", tmuxtest::numbered_file(4)), quiz_with(c.options));
  EXPECT_EQ(quiz.session().wait_exit(), 2);
  const std::string error = quiz.session().standard_error();
  EXPECT_EQ(error.substr(0, error.find('\n')), c.message);
  EXPECT_NE(error.find("Try 'talvquiz --help' for more information."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, QuizBadOptions,
    testing::Values(
        BadCommandLine{"zero", "-n 0", "talvquiz: the number of questions must be from 1 to 100, not '0'"},
        BadCommandLine{"over_100", "--questions=101",
                       "talvquiz: the number of questions must be from 1 to 100, not '101'"},
        BadCommandLine{"not_a_number", "--questions=ten",
                       "talvquiz: the number of questions must be from 1 to 100, not 'ten'"},
        BadCommandLine{"twice", "-n 3 --questions=4", "talvquiz: option '--questions' given twice"},
        BadCommandLine{"all_twice", "--all --review --all", "talvquiz: option '--all' given twice"},
        BadCommandLine{"flag_with_value", "--practice=yes", "talvquiz: option '--practice' takes no value"},
        BadCommandLine{"zero_in_plain_mode", "--plain -n 0",
                       "talvquiz: the number of questions must be from 1 to 100, not '0'"},
        BadCommandLine{"two_modes", "--type --lines",
                       "talvquiz: only one of --type, --lines, --reverse and --recite can be given"},
        BadCommandLine{"three_modes", "--reverse -n 3 --lines --type",
                       "talvquiz: only one of --type, --lines, --reverse and --recite can be given"},
        BadCommandLine{"recite_and_type", "--recite --type",
                       "talvquiz: only one of --type, --lines, --reverse and --recite can be given"},
        BadCommandLine{"hints_without_recite", "--hints 2", "talvquiz: --hints goes with --recite"},
        BadCommandLine{"hints_with_practice", "--practice --recite --hints=2",
                       "talvquiz: --hints does not go with --practice, which keeps each verse's own level"},
        BadCommandLine{"hints_over_3", "--recite --hints=4", "talvquiz: the hint level must be from 0 to 3, not '4'"},
        BadCommandLine{"hints_not_a_digit", "--recite --hints=one",
                       "talvquiz: the hint level must be from 0 to 3, not 'one'"},
        BadCommandLine{"hints_empty", "--recite --hints=", "talvquiz: the hint level must be from 0 to 3, not ''"}),
    [](const testing::TestParamInfo<BadCommandLine>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// The question modes, on a verse file of verses of one to five lines.

constexpr int kChoicesColumn = 8, kChoicesRow = 13;         // the choices window's first row
constexpr int kWidePromptColumn = 18, kWidePromptRow = 18;  // under the choices window
constexpr int kWideCorrectColumn = 2, kWideCorrectWidth = 76;
constexpr int kFieldColumn = 32, kFieldRow = 13;  // the answer line's field, after "Your answer : "

struct ModeVerse {
  std::vector<std::string> lines;
  std::string answer;  // code page 437
  std::string typed;   // how the tests type it: in another case, without its accent, with
                       // more blanks or with punctuation
};

// 0x82 is é in code page 437.
const std::vector<ModeVerse> kModeVerses = {
    {{"Verse 00 opens here", "and the second line 00", "", "fourth line 00"}, "Caf\x82 00", "CAFE 00"},
    {{"", "Verse 01 starts low", "and goes on 01"}, "Answer 01", "answer   01"},
    {{"Verse 02 alone"}, "Answer 02", "Answer 02!"},
    {{"Verse 03 one", "Verse 03 two", "Verse 03 three", "Verse 03 four", "Verse 03 five"},
     "Answer 03 at length",
     "ANSWER 03 AT LENGTH"},
    {{"Verse 04 first", "Verse 04 last"}, "Answer 04", "answer 04"},
    {{"Verse 05 first", "", "", "", "Verse 05 last"}, "Answer 05", "Answer 05"},
    {{"Verse 06 top", "Verse 06 bottom"}, "Answer 06", " answer 06 "},
};

std::string mode_file() {
  std::string bytes;
  for (const ModeVerse& v : kModeVerses) bytes += tmuxtest::record(v.lines, v.answer);
  return bytes;
}

// Code page 437 text as the pane shows it.
std::string glyphs(const std::string& cp437) {
  std::string text;
  for (const char c : cp437) text += tmuxtest::cp437_glyph(static_cast<unsigned char>(c));
  return text;
}

std::string verse_row(const Grid& g, int row) {
  return trimmed(tmuxtest::text_at(g, kVerseColumn, kVerseRow + row, 60));
}

// The verse the verse window shows, by the number in its first line that is not empty.
int verse_on_screen(const Grid& g) {
  for (int row = 0; row < 5; ++row)
    if (!verse_row(g, row).empty()) return tmuxtest::verse_number(verse_row(g, row));
  return -1;
}

// The verse whose answer the verse window shows.
int verse_of_answer(const Grid& g) {
  for (std::size_t i = 0; i < kModeVerses.size(); ++i)
    if (glyphs(kModeVerses[i].answer) == verse_row(g, 0)) return static_cast<int>(i);
  return -1;
}

// The verse's line that comes after the rows the verse window shows.
std::string next_line(const Grid& g, int verse) {
  int last = -1;
  for (int row = 0; row < 5; ++row)
    if (!verse_row(g, row).empty()) last = row;
  const std::vector<std::string>& lines = kModeVerses[static_cast<std::size_t>(verse)].lines;
  for (std::size_t k = static_cast<std::size_t>(last + 1); k < lines.size(); ++k)
    if (!lines[k].empty()) return lines[k];
  return "";
}

std::string first_line(int verse) {
  for (const std::string& line : kModeVerses[static_cast<std::size_t>(verse)].lines)
    if (!line.empty()) return line;
  return "";
}

std::string choice_row(const Grid& g, int k) {
  return trimmed(tmuxtest::text_at(g, kChoicesColumn, kChoicesRow + k, 63));
}

// The letter of the choice that reads `text`, or 0.
char choice_letter(const Grid& g, const std::string& text) {
  for (int k = 0; k < 4; ++k)
    if (choice_row(g, k) == std::string(1, static_cast<char>('A' + k)) + ". " + text) return static_cast<char>('A' + k);
  return 0;
}

// Question `number` of `q_limit` in `mode`, answered right from the verse file or wrong; the
// verse asked, or -1.
int answer_in_mode(Quiz& quiz, const std::string& mode, int number, int q_limit, bool right, int score) {
  const std::string count = std::to_string(number) + " out of " + std::to_string(q_limit);
  EXPECT_TRUE(quiz.wait_at(kCountColumn, kCountRow, count)) << "no question " << count;
  EXPECT_TRUE(quiz.wait_at(kPauseColumn, kPauseRow, kPause));
  const Grid shown = quiz.grid();
  if (mode == "--type") {
    const int verse = verse_on_screen(shown);
    if (verse < 0) return -1;
    quiz.session().send_keys({"Space"});
    EXPECT_TRUE(quiz.wait_at(18, 13, "Your answer : "));
    const std::string typed = right ? kModeVerses[static_cast<std::size_t>(verse)].typed : "nothing like it";
    quiz.session().send_text(typed);
    EXPECT_TRUE(quiz.wait_at(kFieldColumn, kFieldRow, typed));
    quiz.session().send_keys({"Enter"});
    quiz.expect_feedback(right, glyphs(kModeVerses[static_cast<std::size_t>(verse)].answer), score, number);
    return verse;
  }
  const int verse = mode == "--lines" ? verse_on_screen(shown) : verse_of_answer(shown);
  if (verse < 0) return -1;
  const std::string wanted = mode == "--lines" ? next_line(shown, verse) : first_line(verse);
  quiz.session().send_keys({"Space"});
  EXPECT_TRUE(quiz.wait_at(kWidePromptColumn, kWidePromptRow, kPrompt));
  const char letter = choice_letter(quiz.grid(), wanted);
  EXPECT_NE(letter, 0) << "'" << wanted << "' is not offered";
  if (letter == 0) return -1;
  quiz.session().send_text(std::string(1, right ? letter : (letter == 'A' ? 'B' : 'A')));
  quiz.expect_feedback(right, wanted, score, number, kWideCorrectColumn, kWideCorrectWidth);
  return verse;
}

// ---------------------------------------------------------------------------------------
// Practice, with its history in the test's own directory and its clock moved from day to
// day (day 0 is Tuesday 5 January 2027).

class QuizPractice : public testing::Test {
 protected:
  void SetUp() override { dir_ = dir_with_file("quiz-practice", "TALVO.TXT", tmuxtest::numbered_file(6)); }

  // A practice run with `options` on day `day`.
  std::unique_ptr<Quiz> start(const std::string& options, int day = 0, int hours = 0) {
    tmuxtest::Options with;
    with.env = tmuxtest::on_day(day, hours);
    with.env.push_back("XDG_STATE_HOME=" + dir_ + "/state");
    return std::make_unique<Quiz>(dir_, "echo $$ >quiz.pid; exec " + quiz_with("--practice " + options), with);
  }

  std::string folder() const { return dir_ + "/state/talvorine"; }
  // The lines of this machine's review file but its heading; none when there is no such
  // file, or more than one.
  std::vector<std::string> reviews() {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator(folder(), error))
      if (e.path().string().ends_with(".reviews")) found.push_back(e.path().string());
    if (found.size() != 1) return {};
    std::vector<std::string> lines = tmuxtest::split_lines(tmuxtest::read_file(found.front()));
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
  }

  std::string dir_;
};

// The grade of a review's line.
int grade_of(const std::string& review) { return review.size() > 17 ? review[review.find(' ', 17) + 1] - '0' : 0; }

// The line of the day under the heading, and when a verse comes back under the feedback.
std::string day_line(Quiz& quiz) {
  const std::string row = trimmed(tmuxtest::text_at(quiz.grid(), 0, 1, 80));
  return row.substr(std::min(row.find_first_not_of(' '), row.size()));
}
std::string comes_back(Quiz& quiz) { return trimmed(tmuxtest::text_at(quiz.grid(), 39, 20, 40)); }
// Practice's lines under the statistics.
std::vector<std::string> practice_lines(Quiz& quiz) {
  const Grid g = quiz.grid();
  return {trimmed(tmuxtest::text_at(g, 12, 15, 58)), trimmed(tmuxtest::text_at(g, 12, 16, 58)),
          trimmed(tmuxtest::text_at(g, 12, 17, 58))};
}

// The question shown, answered right or not; its verse. The feedback is checked, with the
// count (`score` of `answered`, the question's number unless given) and when the verse
// comes back (`comes`, unless null), before a key goes on.
int answer_practised(Quiz& quiz, int number, int q_limit, bool right, int score, const char* comes,
                     int answered = 0) {
  const auto [verse, letter] = letter_for(quiz, number, q_limit, right);
  quiz.session().send_text(std::string(1, letter));
  const std::string tally = std::to_string(score) + " right out of " + std::to_string(answered > 0 ? answered : number);
  EXPECT_TRUE(quiz.wait_at(kTallyColumn, kTallyRow, tally)) << tally;
  if (comes != nullptr) {
    EXPECT_EQ(comes_back(quiz), comes);
  }
  quiz.session().send_keys({"Space"});
  return verse;
}

// Day 0: three new verses, one missed, asked again after the others ("Again: " before its
// number) and then right; practice's lines on the statistics screen and in the line the
// terminal keeps. Day 1: the verse missed comes back first, those right wait.
TEST_F(QuizPractice, AVerseMissedComesBackTheNextDayAndTheOnesRightDoNot) {
  std::vector<int> first_run;
  {
    std::unique_ptr<Quiz> quiz = start("-n 3");
    ASSERT_TRUE(quiz->wait_question(1, 3) >= 0);
    EXPECT_EQ(day_line(*quiz), "Today: 0 due, 3 new; 0 of 6 verses learned");
    first_run.push_back(answer_practised(*quiz, 1, 3, false, 0, "Again later today"));
    first_run.push_back(answer_practised(*quiz, 2, 3, true, 1, "Next: in 2 days"));
    first_run.push_back(answer_practised(*quiz, 3, 3, true, 2, "Next: in 2 days"));
    ASSERT_TRUE(quiz->wait_at(27, kCountRow, "Again: 1 out of 3"));
    EXPECT_EQ(answer_practised(*quiz, 1, 3, true, 2, "Next: tomorrow", 3), first_run[0]);
    ASSERT_TRUE(quiz->wait_at(34, 3, "STATISTICS"));
    EXPECT_EQ(practice_lines(*quiz), (std::vector<std::string>{"Reviewed today: 3", "Due tomorrow: 1, in the next 7 days: 3",
                                                               "Retention, last 30 days: none measured yet (wanted 90%)"}));
    quiz->session().send_keys({"Space"});
    ASSERT_EQ(quiz->session().wait_exit(), 0);
    EXPECT_EQ(quiz->session().standard_output(), "talvquiz: 2 right out of 3 (66.7%); next: 1 verse tomorrow\n");
    EXPECT_EQ(quiz->session().standard_error(), "");
  }
  const std::vector<std::string> kept = reviews();
  ASSERT_EQ(kept.size(), 4u);
  EXPECT_EQ(grade_of(kept[0]), 1);
  EXPECT_EQ(grade_of(kept[3]), 3);
  std::unique_ptr<Quiz> quiz = start("-n 3", 1);
  ASSERT_TRUE(quiz->wait_question(1, 3) >= 0);
  EXPECT_EQ(day_line(*quiz), "Today: 1 due, 2 new; 3 of 6 verses learned");
  std::vector<int> second_run;
  for (int q = 1; q <= 3; ++q) second_run.push_back(answer_practised(*quiz, q, 3, true, q, q == 1 ? nullptr : "Next: in 2 days"));
  EXPECT_EQ(second_run[0], first_run[0]) << "the missed verse first";
  EXPECT_EQ(std::count(second_run.begin(), second_run.end(), first_run[1]), 0) << "a verse answered right waits";
  EXPECT_EQ(std::count(second_run.begin(), second_run.end(), first_run[2]), 0) << "a verse answered right waits";
  ASSERT_TRUE(quiz->wait_at(34, 3, "STATISTICS"));
  quiz->session().send_keys({"Space"});
  ASSERT_EQ(quiz->session().wait_exit(), 0);
}

// With nothing due and no new verse left for the day, the screen says so as it says a file
// has too few verses, and the status is 0.
TEST_F(QuizPractice, NothingDueIsSaidWithTheBanner) {
  {
    std::unique_ptr<Quiz> quiz = start("--new=2");
    answer_practised(*quiz, 1, 2, true, 1, "Next: in 2 days");
    answer_practised(*quiz, 2, 2, true, 2, "Next: in 2 days");
    ASSERT_TRUE(quiz->wait_at(34, 3, "STATISTICS"));
    quiz->session().send_keys({"Space"});
    ASSERT_EQ(quiz->session().wait_exit(), 0);
  }
  std::unique_ptr<Quiz> quiz = start("--new=2", 0, 3);
  ASSERT_TRUE(quiz->wait_at(0, 1, kBanner));
  EXPECT_EQ(quiz->session().wait_exit(), 0);
  EXPECT_EQ(quiz->session().standard_output(), "\nNothing is due today. Next: 2 verses on Thu 7 Jan.");
  EXPECT_EQ(quiz->session().standard_error(), "");
}

// A verse is known by its bytes: after the file is reversed and one verse edited by a word,
// every verse keeps its history, the edited one too: all six are due together.
TEST_F(QuizPractice, AnEditedVerseKeepsItsHistoryAndReorderingChangesNothing) {
  {
    std::unique_ptr<Quiz> quiz = start("-n 6 --new=6");
    for (int q = 1; q <= 6; ++q) answer_practised(*quiz, q, 6, true, q, "Next: in 2 days");
    ASSERT_TRUE(quiz->wait_at(34, 3, "STATISTICS"));
    quiz->session().send_keys({"Space"});
    ASSERT_EQ(quiz->session().wait_exit(), 0);
  }
  std::string bytes;
  for (int i = 5; i >= 0; --i)
    bytes += i == 2 ? tmuxtest::record({"Verse 02 under the hills", "where the grey wind goes", "", "the end of verse 2"},
                                       tmuxtest::numbered_answer(2))
                    : tmuxtest::numbered_record(i);
  tmuxtest::write_file(dir_ + "/TALVO.TXT", bytes);
  std::unique_ptr<Quiz> quiz = start("-n 6", 2);
  ASSERT_TRUE(quiz->wait_question(1, 6) >= 0);
  EXPECT_EQ(day_line(*quiz), "Today: 6 due, 0 new; 6 of 6 verses learned");
  quiz->show_answers();
  quiz->session().send_text("q");
  EXPECT_EQ(quiz->session().wait_exit(), 0);
}

// All four options at once: two questions drawn by practice from every record, the one
// missed asked again, practice's lines on the statistics screen, then the review of the
// one missed.
TEST_F(QuizPractice, CombinesWithAllQuestionsAndReview) {
  std::unique_ptr<Quiz> quiz = start("--all --questions=2 --review");
  answer_practised(*quiz, 1, 2, true, 1, "Next: in 2 days");
  const int missed = answer_practised(*quiz, 2, 2, false, 1, "Again later today");
  EXPECT_EQ(answer_practised(*quiz, 2, 2, true, 1, "Next: tomorrow", 2), missed);
  ASSERT_NO_FATAL_FAILURE(quiz->expect_statistics("You answered 1 question(s) out of 2.", "This is a 50.0 score",
                                                  "You have a moderate understanding of the talvorines."));
  EXPECT_EQ(practice_lines(*quiz)[0], "Reviewed today: 2");
  quiz->session().send_keys({"Space"});
  ASSERT_TRUE(quiz->poll(tmuxtest::kWaitMs, [&](const Grid& g) {
    return trimmed(tmuxtest::text_at(g, 0, kCountRow, 80)).ends_with("Missed 1 of 1: question 2 of 2");
  }));
  EXPECT_EQ(tmuxtest::verse_number(tmuxtest::text_at(quiz->grid(), kVerseColumn, kVerseRow, 60)), missed);
  quiz->session().send_keys({"Escape"});
  EXPECT_EQ(quiz->session().wait_exit(), 0);
  EXPECT_EQ(reviews().size(), 3u);
}

// In a question mode the answers are reviews as without one: a verse missed in --lines
// comes first the next day, in --type.
TEST_F(QuizPractice, AnswersInAModeAreReviewsToo) {
  const auto answer_lines = [&](Quiz& quiz, int number, int q_limit, bool right, int score, int answered) {
    const int verse = quiz.wait_question(number, q_limit);
    const Grid g = quiz.grid();
    // The numbered verses: their first line, "where the grey wind goes", an empty line and
    // "the end of verse N".
    const std::string next =
        verse_row(g, 1).empty() ? "where the grey wind goes" : "the end of verse " + std::to_string(verse);
    quiz.session().send_keys({"Space"});
    EXPECT_TRUE(quiz.wait_at(kWidePromptColumn, kWidePromptRow, kPrompt));
    const char letter = choice_letter(quiz.grid(), next);
    EXPECT_NE(letter, 0);
    quiz.session().send_text(std::string(1, right ? letter : (letter == 'A' ? 'B' : 'A')));
    quiz.expect_feedback(right, next, score, answered, kWideCorrectColumn, kWideCorrectWidth);
    return verse;
  };
  int missed = -1;
  {
    std::unique_ptr<Quiz> quiz = start("--lines -n 2");
    missed = answer_lines(*quiz, 1, 2, false, 0, 1);
    answer_lines(*quiz, 2, 2, true, 1, 2);
    for (int again = 0; again < 2; ++again) EXPECT_EQ(answer_lines(*quiz, 1, 2, false, 1, 2), missed);
    ASSERT_TRUE(quiz->wait_at(34, 3, "STATISTICS"));
    quiz->session().send_keys({"Space"});
    ASSERT_EQ(quiz->session().wait_exit(), 0);
  }
  std::unique_ptr<Quiz> quiz = start("--type -n 1", 1);
  ASSERT_EQ(quiz->wait_question(1, 1), missed) << "the verse missed comes first";
  quiz->session().send_keys({"Space"});
  ASSERT_TRUE(quiz->wait_at(18, 13, "Your answer : "));
  quiz->session().send_text(tmuxtest::numbered_answer(missed));
  quiz->session().send_keys({"Enter"});
  quiz->expect_feedback(true, tmuxtest::numbered_answer(missed), 1, 1);
  ASSERT_TRUE(quiz->wait_at(34, 3, "STATISTICS"));
  quiz->session().send_keys({"Space"});
  EXPECT_EQ(quiz->session().wait_exit(), 0);
  const std::vector<std::string> kept = reviews();
  ASSERT_EQ(kept.size(), 5u);
  EXPECT_NE(kept[0].find(" lines"), std::string::npos) << kept[0];
  EXPECT_NE(kept[4].find(" 3 type"), std::string::npos) << kept[4];
}

// Killed outright between two answers, the quiz has kept every answer given before, each
// a review in this machine's file; the next day the verse missed comes first.
TEST_F(QuizPractice, TheReviewsSurviveAKillBetweenTwoAnswers) {
  int missed = -1;
  {
    std::unique_ptr<Quiz> quiz = start("-n 3");
    missed = answer_practised(*quiz, 1, 3, false, 0, "Again later today");
    answer_practised(*quiz, 2, 3, true, 1, "Next: in 2 days");
    quiz->wait_question(3, 3);
    const int pid = std::stoi(tmuxtest::read_file(dir_ + "/quiz.pid"));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    EXPECT_EQ(quiz->session().wait_exit(), 128 + SIGKILL);
  }
  const std::vector<std::string> kept = reviews();
  ASSERT_EQ(kept.size(), 2u) << "the two answers given are kept";
  EXPECT_EQ(grade_of(kept[0]), 1);
  EXPECT_EQ(grade_of(kept[1]), 3);

  std::unique_ptr<Quiz> quiz = start("-n 1", 1);
  EXPECT_EQ(quiz->wait_question(1, 1), missed) << "the verse missed before the kill comes first";
  quiz->show_answers();
  quiz->session().send_text("q");
  EXPECT_EQ(quiz->session().wait_exit(), 0);
  EXPECT_EQ(quiz->session().standard_error(), "");
}

// Two practice runs on one verse file at once: both finish; the first saves its answers, the
// second practises without saving and says so at its end.
TEST_F(QuizPractice, TwoRunsAtOnceBothFinishAndOnlyTheFirstSaves) {
  std::unique_ptr<Quiz> first = start("-n 3");
  first->wait_question(1, 3);
  // Started in a folder of its own (each session keeps its output there), on the same file.
  const std::string elsewhere = dir_ + "/elsewhere";
  std::filesystem::create_directory(elsewhere);
  tmuxtest::Options with;
  with.env = tmuxtest::on_day(0);
  with.env.push_back("XDG_STATE_HOME=" + dir_ + "/state");
  std::unique_ptr<Quiz> second =
      std::make_unique<Quiz>(elsewhere, quiz_with("--practice -n 3 " + dir_ + "/TALVO.TXT"), with);
  for (int q = 1; q <= 3; ++q) {
    answer_practised(*first, q, 3, true, q, "Next: in 2 days");
    answer_practised(*second, q, 3, false, 0, "Again later today");
  }
  for (int q = 1; q <= 3; ++q) answer_practised(*second, q, 3, true, 0, "Next: tomorrow", 3);
  for (Quiz* quiz : {first.get(), second.get()}) {
    ASSERT_TRUE(quiz->wait_at(34, 3, "STATISTICS"));
    quiz->session().send_keys({"Space"});
    EXPECT_EQ(quiz->session().wait_exit(), 0);
  }
  EXPECT_EQ(first->session().standard_error(), "");
  EXPECT_EQ(second->session().standard_error(), "talvquiz: the practice of " +
                                                    std::filesystem::canonical(dir_ + "/TALVO.TXT").string() +
                                                    " is in use by another run; this run's practice is not saved\n");
  const std::vector<std::string> kept = reviews();
  ASSERT_EQ(kept.size(), 3u);
  for (const std::string& review : kept) EXPECT_EQ(grade_of(review), 3) << "the first run's right answers: " << review;
}

// A folder that cannot be made never stops the quiz: the reason is told once, at the end.
TEST_F(QuizPractice, AFolderThatCannotBeMadeIsToldAtTheEnd) {
  tmuxtest::write_file(dir_ + "/state", "a file where the directory would be");
  std::unique_ptr<Quiz> quiz = start("-n 2");
  answer_practised(*quiz, 1, 2, true, 1, "Next: in 2 days");
  answer_practised(*quiz, 2, 2, true, 2, "Next: in 2 days");
  ASSERT_TRUE(quiz->wait_at(34, 3, "STATISTICS"));
  EXPECT_EQ(practice_lines(*quiz)[0], "Reviewed today: 2");
  EXPECT_EQ(quiz->session().standard_error(), "") << "nothing is written over the screen";
  quiz->session().send_keys({"Space"});
  EXPECT_EQ(quiz->session().wait_exit(), 0);
  EXPECT_EQ(quiz->session().standard_error(), "talvquiz: cannot make the directory of the practice state " + dir_ +
                                                  "/state/talvorine (Not a directory)\n");
}

// The parameters fitted to the learner schedule the run: with a fit whose first right answer
// lasts 6 days (w2, where the defaults have 2.3065), a new verse answered right comes back
// in 6 days. A fit with a value out of its range is passed over, told at the end in one
// line and left as it is: the defaults schedule.
TEST_F(QuizPractice, TheVerseFilesFitSchedulesAndOneOutOfRangeIsPassedOver) {
  std::filesystem::create_directories(folder());
  const std::string fit = folder() + "/" + practice::path_tag(std::filesystem::canonical(dir_ + "/TALVO.TXT").string()) +
                          ".parameters";
  const std::string defaults_but =
      "0.212 1.2931 W2 8.2956 6.4133 0.8334 3.0194 W7 1.8722 0.1666 0.796 1.4835 0.0614 0.2629 1.6483 0.6014 1.8729 "
      "0.5425 0.0912 0.0658 0.1542\n";
  const auto parameters = [&](const char* w2, const char* w7) {
    std::string w = defaults_but;
    w.replace(w.find("W2"), 2, w2);
    w.replace(w.find("W7"), 2, w7);
    return "talvorine parameters 1\nfitted 1799100000\nreviews 800\nw " + w;
  };
  tmuxtest::write_file(fit, parameters("6", "0.001"));
  {
    std::unique_ptr<Quiz> quiz = start("-n 1 --new=1");
    answer_practised(*quiz, 1, 1, true, 1, "Next: in 6 days");
    ASSERT_TRUE(quiz->wait_at(34, 3, "STATISTICS"));
    quiz->session().send_keys({"Space"});
    EXPECT_EQ(quiz->session().wait_exit(), 0);
    EXPECT_EQ(quiz->session().standard_error(), "");
  }
  const std::string out_of_range = parameters("6", "0.9");
  tmuxtest::write_file(fit, out_of_range);
  std::unique_ptr<Quiz> quiz = start("-n 1 --new=1", 1);
  answer_practised(*quiz, 1, 1, true, 1, "Next: in 2 days");
  ASSERT_TRUE(quiz->wait_at(34, 3, "STATISTICS"));
  EXPECT_EQ(quiz->session().standard_error(), "") << "nothing is written over the screen";
  quiz->session().send_keys({"Space"});
  EXPECT_EQ(quiz->session().wait_exit(), 0);
  EXPECT_EQ(quiz->session().standard_error(), "talvquiz: cannot use the fitted parameters " + fit +
                                                  " (w7 is 0.9, out of its range 0.001 to 0.75); the default "
                                                  "parameters are used\n");
  EXPECT_EQ(tmuxtest::read_file(fit), out_of_range);
}

// A review file the quiz cannot read whole is never written over: the run uses what it can,
// and says what it skipped in one line once the terminal is given back.
TEST_F(QuizPractice, AReviewFileThatCannotBeReadWholeIsLeftAsItWasAndToldInOneLine) {
  std::filesystem::create_directories(folder());
  const std::string path = folder() + "/elsewhere-0000000000000001.reviews";
  const std::string bytes = "talvorine reviews 1\n\x7f" "ELF\x02\x01\x01 garbage \xff\xfe\n";
  tmuxtest::write_file(path, bytes);
  std::unique_ptr<Quiz> quiz = start("-n 2");
  answer_practised(*quiz, 1, 2, true, 1, "Next: in 2 days");
  answer_practised(*quiz, 2, 2, true, 2, "Next: in 2 days");
  ASSERT_TRUE(quiz->wait_at(34, 3, "STATISTICS"));
  EXPECT_EQ(quiz->session().standard_error(), "") << "nothing is written over the screen";
  quiz->session().send_keys({"Space"});
  EXPECT_EQ(quiz->session().wait_exit(), 0);
  EXPECT_EQ(quiz->session().standard_error(),
            "talvquiz: skipped 1 damaged line of the reviews " + path + ", which are left as they are\n");
  EXPECT_EQ(tmuxtest::read_file(path), bytes) << "byte for byte";
}

// Started in a session of its own (su -c, setsid), the quiz has no controlling terminal, but
// its standard input is the terminal: it runs there.
TEST(QuizStartUp, WithoutAControllingTerminalItRunsOnStandardInput) {
  const std::string dir = dir_with_file("quiz-setsid", "TALVO.TXT", tmuxtest::numbered_file(5));
  Quiz quiz(dir, "setsid -w " + quiz_command());
  const int verse = quiz.wait_question(1, 5);
  ASSERT_GE(verse, 0);
  quiz.show_answers();
  quiz.session().send_text("Q");
  ASSERT_TRUE(quiz.wait_at(0, 1, kBanner));
  EXPECT_EQ(quiz.session().wait_exit(), 0);
  EXPECT_EQ(quiz.session().standard_error(), "");
}

// ---------------------------------------------------------------------------------------
// What the terminal keeps.

// Run from an interactive shell, the quiz leaves its result on the shell's screen once its
// own screen has gone: after the statistics, and after Q once a question has been answered.
TEST(QuizEnd, TheResultStaysOnTheShellsScreen) {
  const std::string dir = dir_with_file("quiz-summary", "TALVO.TXT", tmuxtest::numbered_file(5));
  Quiz quiz(dir, "PS1='$ ' exec bash --norc --noprofile -i </dev/tty >/dev/tty 2>&1");
  tmuxtest::Session& shell = quiz.session();
  ASSERT_TRUE(shell.wait_for("$ "));
  shell.send_text(quiz_command() + " -n 2");
  shell.send_keys({"Enter"});
  for (int q = 1; q <= 2; ++q) {
    const int verse = quiz.wait_question(q, 2);
    ASSERT_GE(verse, 0);
    const char letter = Quiz::letter_of(quiz.show_answers(), tmuxtest::numbered_answer(verse));
    ASSERT_NE(letter, 0);
    const char other = letter == 'A' ? 'B' : 'A';
    quiz.answer(q == 1 ? letter : other, q == 1, tmuxtest::numbered_answer(verse), 1, q);
  }
  ASSERT_TRUE(quiz.wait_at(34, 3, "STATISTICS"));
  shell.send_keys({"Space"});
  ASSERT_TRUE(shell.wait_for("talvquiz: 1 right out of 2 (50.0%)"));
  EXPECT_FALSE(shell.wait_for(kBanner, 200)) << "the quiz's own screen is gone";

  shell.send_text(quiz_command());
  shell.send_keys({"Enter"});
  const int verse = quiz.wait_question(1, 5);
  ASSERT_GE(verse, 0);
  const char letter = Quiz::letter_of(quiz.show_answers(), tmuxtest::numbered_answer(verse));
  ASSERT_NE(letter, 0);
  quiz.answer(letter, true, tmuxtest::numbered_answer(verse), 1, 1);
  quiz.show_answers();
  shell.send_text("Q");
  ASSERT_TRUE(shell.wait_for("talvquiz: 1 right out of 1 (100.0%)"));
  EXPECT_TRUE(shell.wait_for("talvquiz: 1 right out of 2 (50.0%)")) << "the first run's line is still there";
}

// ---------------------------------------------------------------------------------------
// Whole runs in the question modes.

struct ModeRun {
  const char* name;
  const char* option;
  int questions;  // of the mode's verse file
};

void PrintTo(const ModeRun& m, std::ostream* os) { *os << m.name; }

class QuizModes : public testing::TestWithParam<ModeRun> {};

// Every question answered from the verse file itself, each verse once (in --lines never the
// verse of one line), all counted right.
TEST_P(QuizModes, AWholeRunAnsweredRightFromTheVerseFile) {
  const ModeRun m = GetParam();
  Quiz quiz(dir_with_file("quiz-mode-run", "TALVO.TXT", mode_file()), quiz_with(m.option));
  std::set<int> asked;
  for (int q = 1; q <= m.questions; ++q) {
    SCOPED_TRACE("question " + std::to_string(q));
    const int verse = answer_in_mode(quiz, m.option, q, m.questions, true, q);
    ASSERT_GE(verse, 0);
    EXPECT_TRUE(asked.insert(verse).second) << "verse " << verse << " asked twice";
  }
  if (std::string(m.option) == "--lines") {
    EXPECT_EQ(asked.count(2), 0u) << "a verse of one line has no next line";
  }
  const std::string counted =
      "You answered " + std::to_string(m.questions) + " question(s) out of " + std::to_string(m.questions) + ".";
  ASSERT_NO_FATAL_FAILURE(
      quiz.expect_statistics(counted, "This is a 100.0 score", "Great Job you know the talvorines very well."));
  quiz.session().send_keys({"Space"});
  EXPECT_TRUE(quiz.wait_at(0, 1, kBanner));
  EXPECT_EQ(quiz.session().wait_exit(), 0);
}

// A wrong answer is counted wrong and the right one shown; the review shows the question as
// it was asked and the right answer.
TEST_P(QuizModes, AWrongAnswerShowsTheRightOneAndTheReviewToo) {
  const ModeRun m = GetParam();
  Quiz quiz(dir_with_file("quiz-mode-wrong", "TALVO.TXT", mode_file()),
            quiz_with(std::string(m.option) + " -n 2 --review"));
  ASSERT_TRUE(quiz.wait_at(kPauseColumn, kPauseRow, kPause));
  std::vector<std::string> asked_rows;
  for (int row = 0; row < 5; ++row) asked_rows.push_back(verse_row(quiz.grid(), row));
  const int missed = answer_in_mode(quiz, m.option, 1, 2, false, 0);
  ASSERT_GE(missed, 0);
  ASSERT_GE(answer_in_mode(quiz, m.option, 2, 2, true, 1), 0);
  ASSERT_NO_FATAL_FAILURE(quiz.expect_statistics("You answered 1 question(s) out of 2.", "This is a 50.0 score",
                                                 "You have a moderate understanding of the talvorines."));
  quiz.session().send_keys({"Space"});
  ASSERT_TRUE(quiz.poll(tmuxtest::kWaitMs, [&](const Grid& g) {
    return trimmed(tmuxtest::text_at(g, 0, kCountRow, 80)).ends_with("Missed 1 of 1: question 1 of 2");
  }));
  const Grid g = quiz.grid();
  for (int row = 0; row < 5; ++row) EXPECT_EQ(verse_row(g, row), asked_rows[static_cast<std::size_t>(row)]) << row;
  const ModeVerse& verse = kModeVerses[static_cast<std::size_t>(missed)];
  if (std::string(m.option) == "--type") {
    EXPECT_EQ(trimmed(tmuxtest::text_at(g, kReviewColumn, kGivenRow, 46)), "Your answer:  nothing like it");
    EXPECT_EQ(trimmed(tmuxtest::text_at(g, kReviewColumn, kRightRow, 46)), "Right answer: " + glyphs(verse.answer));
  } else {
    const std::string right = std::string(m.option) == "--lines" ? next_line(g, missed) : first_line(missed);
    const char letter = choice_letter(g, right);
    ASSERT_NE(letter, 0) << "the choices are shown again";
    const char given = letter == 'A' ? 'B' : 'A';
    EXPECT_EQ(trimmed(tmuxtest::text_at(g, kWidePromptColumn, kWidePromptRow, 60)),
              std::string("Your answer:  ") + given + "    Right answer: " + letter);
  }
  quiz.session().send_keys({"Escape"});
  EXPECT_TRUE(quiz.wait_at(0, 1, kBanner));
  EXPECT_EQ(quiz.session().wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, QuizModes,
                         testing::Values(ModeRun{"type", "--type", 7}, ModeRun{"lines", "--lines", 6},
                                         ModeRun{"reverse", "--reverse", 7}),
                         [](const testing::TestParamInfo<ModeRun>& info) { return std::string(info.param.name); });

// The lines to choose from stand one a row in a window framed and coloured as the verse
// window, under it; the prompt follows on the red panel.
TEST(QuizModeScreen, TheChoicesWindowOfTheLinesMode) {
  Quiz quiz(dir_with_file("quiz-mode-screen", "TALVO.TXT", mode_file()), quiz_with("--lines"));
  ASSERT_TRUE(quiz.wait_at(kPauseColumn, kPauseRow, kPause));
  quiz.session().send_keys({"Space"});
  ASSERT_TRUE(quiz.wait_at(kWidePromptColumn, kWidePromptRow, kPrompt));
  const Grid g = quiz.coloured_grid();
  const auto attr = [&](int x, int y) {
    return tmuxtest::pc_attribute(g[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
  };
  using tmuxtest::repeated;
  EXPECT_EQ(tmuxtest::text_at(g, 7, 12, 66),
            "╒" + repeated("═", 19) + "  Which line comes next?  " + repeated("═", 19) + "╕");
  EXPECT_EQ(tmuxtest::text_at(g, 7, 17, 66), "╘" + repeated("═", 64) + "╛");
  for (int y = 13; y <= 16; ++y) {
    EXPECT_EQ(tmuxtest::text_at(g, 7, y, 1), "│");
    EXPECT_EQ(tmuxtest::text_at(g, 72, y, 1), "│");
    EXPECT_EQ(tmuxtest::text_at(g, kChoicesColumn, y, 3), std::string(1, static_cast<char>('A' + y - 13)) + ". ");
    EXPECT_EQ(attr(kChoicesColumn, y), 0x78);
  }
  EXPECT_EQ(attr(7, 12), 0x78);
  EXPECT_EQ(attr(6, 14) >> 4, 4) << "the red panel beside it";
  EXPECT_EQ(attr(kWidePromptColumn, kWidePromptRow), 0x40);
  quiz.session().send_text("q");
  EXPECT_TRUE(quiz.wait_at(0, 1, kBanner));
  EXPECT_EQ(quiz.session().wait_exit(), 0);
}

// Paging through the review redraws the choices window whole, frame included, with the
// missed question's own choices.
TEST(QuizModeScreen, TheReviewsPagesShowTheChoicesWindowWhole) {
  Quiz quiz(dir_with_file("quiz-mode-pages", "TALVO.TXT", mode_file()), quiz_with("--reverse -n 2 --review"));
  const int first = answer_in_mode(quiz, "--reverse", 1, 2, false, 0);
  const int second = answer_in_mode(quiz, "--reverse", 2, 2, false, 0);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  ASSERT_TRUE(quiz.wait_at(34, 3, "STATISTICS"));
  quiz.session().send_keys({"Space"});
  for (const auto& [key, verse, where] :
       std::vector<std::tuple<std::string, int, std::string>>{{"", first, "Missed 1 of 2: question 1 of 2"},
                                                              {"PageDown", second, "Missed 2 of 2: question 2 of 2"},
                                                              {"PageUp", first, "Missed 1 of 2: question 1 of 2"}}) {
    SCOPED_TRACE(where);
    if (!key.empty()) quiz.session().send_keys({key});
    ASSERT_TRUE(quiz.poll(tmuxtest::kWaitMs, [&](const Grid& g) {
      return trimmed(tmuxtest::text_at(g, 0, kCountRow, 80)).ends_with(where);
    }));
    const Grid g = quiz.grid();
    EXPECT_EQ(tmuxtest::text_at(g, 7, 17, 66), "╘" + tmuxtest::repeated("═", 64) + "╛");
    EXPECT_NE(choice_letter(g, first_line(verse)), 0) << "the missed verse's own first line is offered";
  }
  quiz.session().send_keys({"Escape"});
  EXPECT_EQ(quiz.session().wait_exit(), 0);
}

// A typed answer with a slip is a near miss: praised and counted, with the right spelling
// under the praise.
TEST(QuizModeKeys, ANearMissIsCountedRightWithTheSpelling) {
  Quiz quiz(dir_with_file("quiz-mode-near", "TALVO.TXT", mode_file()), quiz_with("--type -n 1"));
  ASSERT_TRUE(quiz.wait_at(kPauseColumn, kPauseRow, kPause));
  const int verse = verse_on_screen(quiz.grid());
  ASSERT_GE(verse, 0);
  const std::string answer = kModeVerses[static_cast<std::size_t>(verse)].answer;
  const std::string slip = answer.substr(0, 2) + answer.substr(3);  // its third letter left out
  quiz.session().send_keys({"Space"});
  ASSERT_TRUE(quiz.wait_at(18, 13, "Your answer : "));
  quiz.session().send_text(glyphs(slip));
  ASSERT_TRUE(quiz.wait_at(kFieldColumn, kFieldRow, glyphs(slip)));
  quiz.session().send_keys({"Enter"});
  quiz.expect_feedback(true, glyphs(answer), 1, 1, kCorrectColumn, 40, "Near miss, spelled: ");
  ASSERT_NO_FATAL_FAILURE(quiz.expect_statistics("You answered 1 question(s) out of 1.", "This is a 100.0 score",
                                                 "Great Job you know the talvorines very well."));
  quiz.session().send_keys({"Space"});
  EXPECT_EQ(quiz.session().wait_exit(), 0);
}

// Esc on the answer line ends the quiz as Q does at the letters.
TEST(QuizModeKeys, EscOnTheAnswerLineQuits) {
  Quiz quiz(dir_with_file("quiz-mode-esc", "TALVO.TXT", mode_file()), quiz_with("--type"));
  ASSERT_TRUE(quiz.wait_at(kPauseColumn, kPauseRow, kPause));
  quiz.session().send_keys({"Space"});
  ASSERT_TRUE(quiz.wait_at(18, 13, "Your answer : "));
  quiz.session().send_text("Q");
  ASSERT_TRUE(quiz.wait_at(kFieldColumn, kFieldRow, "Q")) << "Q is a letter of the answer";
  quiz.session().send_keys({"Escape"});
  ASSERT_TRUE(quiz.wait_at(0, 1, kBanner));
  EXPECT_EQ(quiz.session().wait_exit(), 0);
  EXPECT_EQ(quiz.session().standard_output(), "");
}

struct ModeTooFew {
  const char* name;
  const char* option;
  std::vector<std::vector<std::string>> verses;
  const char* message;
  std::vector<std::string> answers = {};  // the verses' answers; "Answer N" when none
};

void PrintTo(const ModeTooFew& m, std::ostream* os) { *os << m.name; }

class QuizModeTooFew : public testing::TestWithParam<ModeTooFew> {};

TEST_P(QuizModeTooFew, EndsWithItsMessageAsForTooFewRecords) {
  const ModeTooFew m = GetParam();
  std::string bytes;
  for (std::size_t i = 0; i < m.verses.size(); ++i)
    bytes += tmuxtest::record(m.verses[i], m.answers.empty() ? "Answer " + std::to_string(i) : m.answers[i]);
  Quiz quiz(dir_with_file("quiz-mode-few", "TALVO.TXT", bytes), quiz_with(m.option));
  ASSERT_TRUE(quiz.wait_at(0, 1, kBanner));
  EXPECT_EQ(quiz.session().wait_exit(), 0);
  EXPECT_EQ(quiz.session().standard_output(), std::string("\n") + m.message);
}

INSTANTIATE_TEST_SUITE_P(
    Files, QuizModeTooFew,
    testing::Values(
        ModeTooFew{"lines_of_one_line_each",
                   "--lines",
                   {{"one"}, {"two"}, {"three"}, {"four"}, {"five", "six"}},
                   "You must have at least 4 verses of two lines or more, and 4 different lines, in TALVO.TXT"},
        ModeTooFew{"lines_three_different_lines",
                   "--lines",
                   {{"la", "li"}, {"li", "la"}, {"la", "lo"}, {"lo", "li"}},
                   "You must have at least 4 verses of two lines or more, and 4 different lines, in TALVO.TXT"},
        ModeTooFew{"reverse_three_first_lines",
                   "--reverse",
                   {{"same", "a"}, {"same", "b"}, {"other"}, {"third"}},
                   "You must have at least 4 verses with an answer, and 4 different first lines, in TALVO.TXT"},
        ModeTooFew{"recite_three_verses_of_three_words",
                   "--recite",
                   {{"one two three"}, {"two", "words"}, {"-- ! --", "", "one-two"}, {"a b", "c"}, {"   "}, {"x y"}},
                   "You must have at least 4 verses of 3 words or more in TALVO.TXT"},
        ModeTooFew{"choices_of_three_different_answers",
                   "",
                   {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}, {"f"}, {"g"}, {"h"}},
                   "You must have at least 4 different answers in TALVO.TXT",
                   {"Ode", "Elegy", "Ode", "Psalm", "Elegy", "Ode", "Psalm", "Ode"}}),
    [](const testing::TestParamInfo<ModeTooFew>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Recitals: the verse typed from a cue in a window under the verse window, then marked.

constexpr int kRecitalTitleRow = 12;                  // the recital window's top frame row
constexpr int kRecitalColumn = 10, kRecitalRow = 13;  // its interior
constexpr int kLegendColumn = 9, kLegendRow = 19;
constexpr int kShareColumn = 9, kShareRow = 21;
constexpr int kVerseTitleRow = 4;

using tmuxtest::recite_verses;
using tmuxtest::ReciteVerse;
using tmuxtest::word_count;

// The cue of level 1 of each recite verse.
const std::vector<std::vector<std::string>> kFirstLetters = {
    {"T____ T____, b______ b_____,", "I_ t__ f______ o_ t__ n____;"},
    {"P_____ d___ t__ v______ w___,", "P_____ s____ o_ p_______ g___,"},
    {"L_____ L___ w__ m___ t___", "D___ t___ k___ w__ m___ t___"},
    {"I w_______ l_____ a_ a c____", "T___ f_____ o_ h___ o'__ v____ a__ h____,"},
};

// The verse the verse window's title names, or -1.
int recited_verse(const Grid& g) {
  const std::string title = tmuxtest::text_at(g, 9, kVerseTitleRow, 62);
  for (std::size_t i = 0; i < recite_verses().size(); ++i)
    if (title.find("  " + recite_verses()[i].answer + "  ") != std::string::npos) return static_cast<int>(i);
  return -1;
}

// Waits for recital `number` of `q_limit` and its pause; the verse asked, or -1.
int wait_recital(Quiz& quiz, int number, int q_limit) {
  const std::string count = std::to_string(number) + " out of " + std::to_string(q_limit);
  EXPECT_TRUE(quiz.wait_at(kCountColumn, kCountRow, count)) << "no question " << count;
  EXPECT_TRUE(quiz.wait_at(kPauseColumn, kPauseRow + 2, "(Q to quit)"));
  return recited_verse(quiz.grid());
}

// A key ends the pause; the lines are typed in the recital window, Esc ends them, and the
// marks come.
void recite_lines(Quiz& quiz, const std::vector<std::string>& lines) {
  quiz.session().send_keys({"Space"});
  ASSERT_TRUE(quiz.poll(tmuxtest::kWaitMs, [](const Grid& g) {
    return tmuxtest::text_at(g, 9, kRecitalTitleRow, 62).find("  Recite the verse  ") != std::string::npos;
  }));
  EXPECT_EQ(trimmed(tmuxtest::text_at(quiz.grid(), kLegendColumn, kLegendRow, 70)),
            "Esc or F2: done     F1: the editor's keys");
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k > 0) quiz.session().send_keys({"Enter"});
    quiz.session().send_text(lines[k]);
    ASSERT_TRUE(quiz.wait_at(kRecitalColumn, kRecitalRow + static_cast<int>(k), lines[k]));
  }
  quiz.session().send_keys({"Escape"});
  ASSERT_TRUE(quiz.poll(tmuxtest::kWaitMs, [](const Grid& g) {
    return tmuxtest::text_at(g, 9, kRecitalTitleRow, 62).find("  Your recital  ") != std::string::npos;
  }));
}

// The feedback's lines: the praise or consolation, the share of words right, the count.
void expect_recital_feedback(Quiz& quiz, bool right, const std::string& share, int score, int number) {
  const std::string tally = std::to_string(score) + " right out of " + std::to_string(number);
  ASSERT_TRUE(quiz.wait_at(kTallyColumn, kTallyRow, tally)) << "no tally " << tally;
  const Grid g = quiz.grid();
  const std::string said = trimmed(tmuxtest::text_at(g, kFeedbackColumn, kFeedbackRow, 19));
  const std::vector<std::string>& texts = right ? kPraise : kConsolation;
  EXPECT_NE(std::find_if(texts.begin(), texts.end(), [&](const std::string& t) { return trimmed(t) == said; }),
            texts.end())
      << said;
  EXPECT_EQ(trimmed(tmuxtest::text_at(g, kShareColumn, kShareRow, 60)), share);
  EXPECT_EQ(tmuxtest::text_at(g, kLegendColumn, kLegendRow, 26), " right   wrong   missing  ");
}

// Every verse recited right from the verse file, each asked once from its first-letter cue
// under its answer: every word right, 100 %, and all of them under the statistics.
TEST(QuizRecite, EveryVerseRecitedRightFromTheVerseFile) {
  Quiz quiz(dir_with_file("quiz-recite-run", "TALVO.TXT", tmuxtest::recite_file()), quiz_with("--recite"));
  std::set<int> asked;
  int words = 0;
  for (int q = 1; q <= 4; ++q) {
    SCOPED_TRACE("question " + std::to_string(q));
    const int verse = wait_recital(quiz, q, 4);
    ASSERT_GE(verse, 0);
    EXPECT_TRUE(asked.insert(verse).second) << "verse " << verse << " asked twice";
    const ReciteVerse& v = recite_verses()[static_cast<std::size_t>(verse)];
    const std::vector<std::string>& cued = kFirstLetters[static_cast<std::size_t>(verse)];
    const Grid cue = quiz.grid();
    for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(verse_row(cue, static_cast<int>(k)), k < cued.size() ? cued[k] : "");
    EXPECT_EQ(trimmed(tmuxtest::text_at(cue, kPauseColumn, kPauseRow, 60)), kPause);
    ASSERT_NO_FATAL_FAILURE(recite_lines(quiz, v.lines));
    const Grid marked = quiz.grid();
    for (std::size_t k = 0; k < v.lines.size(); ++k) EXPECT_EQ(verse_row(marked, static_cast<int>(k)), v.lines[k]);
    const std::string n = std::to_string(word_count(v));
    words += word_count(v);
    ASSERT_NO_FATAL_FAILURE(expect_recital_feedback(quiz, true, n + " of " + n + " words, 100 %", q, q));
    quiz.session().send_keys({"Space"});
  }
  ASSERT_NO_FATAL_FAILURE(quiz.expect_statistics("You answered 4 question(s) out of 4.", "This is a 100.0 score",
                                                 "Great Job you know the talvorines very well."));
  const std::string all = std::to_string(words);
  EXPECT_EQ(trimmed(tmuxtest::text_at(quiz.grid(), 12, 15, 60)),
            "All recitals: " + all + " of " + all + " words, 100 %");
  quiz.session().send_keys({"Space"});
  EXPECT_TRUE(quiz.wait_at(0, 1, kBanner));
  EXPECT_EQ(quiz.session().wait_exit(), 0);
  EXPECT_EQ(quiz.session().standard_output(), "talvquiz: 4 right out of 4 (100.0%)\n");
}

// A word typed wrong shows in the verse window and in the recital window in the wrong colour,
// a word left out in the verse window in the missing colour, the others in the right colour,
// the blanks between them in the window's own; the legend shows the three colours.
TEST(QuizRecite, AWrongWordAndAMissingWordInTheirColoursAtTheirCells) {
  Quiz quiz(dir_with_file("quiz-recite-marks", "TALVO.TXT", tmuxtest::recite_file()),
            quiz_with("--recite -n 1 --review"));
  const int verse = wait_recital(quiz, 1, 1);
  ASSERT_GE(verse, 0);
  const ReciteVerse& v = recite_verses()[static_cast<std::size_t>(verse)];
  const std::vector<std::string> typed = tmuxtest::recited_with_two_slips(v);
  ASSERT_NO_FATAL_FAILURE(recite_lines(quiz, typed));
  const int words = word_count(v);
  ASSERT_NO_FATAL_FAILURE(expect_recital_feedback(quiz, false,
                                                  std::to_string(words - 2) + " of " + std::to_string(words) +
                                                      " words, " + std::to_string(100 * (words - 2) / words) + " %",
                                                  0, 1));
  const Grid g = quiz.coloured_grid();
  const auto attr = [&](int x, int y) {
    return tmuxtest::pc_attribute(g[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
  };
  const int first_end = static_cast<int>(v.lines[0].find(' '));  // the first word's end
  const int second = first_end + 1;                              // the wrong word's start
  const int second_end = static_cast<int>(v.lines[0].find(' ', static_cast<std::size_t>(second)));
  const int missing_end = static_cast<int>(v.lines[1].find(' '));
  for (int x = 0; x < first_end; ++x) EXPECT_EQ(attr(kVerseColumn + x, kVerseRow), 0x20) << "right, at " << x;
  EXPECT_EQ(attr(kVerseColumn + first_end, kVerseRow), 0x78) << "the blank between words";
  for (int x = second; x < second_end; ++x) {
    if (std::isalpha(static_cast<unsigned char>(v.lines[0][static_cast<std::size_t>(x)])) != 0) {
      EXPECT_EQ(attr(kVerseColumn + x, kVerseRow), 0x4F) << "wrong, at " << x;
    }
  }
  for (int x = 0; x < missing_end; ++x) EXPECT_EQ(attr(kVerseColumn + x, kVerseRow + 1), 0x09) << "missing, at " << x;
  EXPECT_EQ(attr(kVerseColumn + missing_end + 1, kVerseRow + 1), 0x20) << "the word after the missing one";
  EXPECT_EQ(tmuxtest::text_at(g, kRecitalColumn + second, kRecitalRow, 5), "Zebra");
  for (int x = second; x < second + 5; ++x) EXPECT_EQ(attr(kRecitalColumn + x, kRecitalRow), 0x4F) << "typed wrong";
  for (int x = 0; x < first_end; ++x) EXPECT_EQ(attr(kRecitalColumn + x, kRecitalRow), 0x20) << "typed right";
  EXPECT_EQ(attr(kRecitalColumn + 60 - 1, kRecitalRow + 4), 0x78) << "the recital window in the verse window's colours";
  EXPECT_EQ(attr(kLegendColumn + 1, kLegendRow), 0x20);
  EXPECT_EQ(attr(kLegendColumn + 9, kLegendRow), 0x4F);
  EXPECT_EQ(attr(kLegendColumn + 17, kLegendRow), 0x09);

  // The review shows it again with the words to work on.
  quiz.session().send_keys({"Space"});
  ASSERT_TRUE(quiz.wait_at(34, 3, "STATISTICS"));
  quiz.session().send_keys({"Space"});
  ASSERT_TRUE(quiz.poll(tmuxtest::kWaitMs, [](const Grid& r) {
    return trimmed(tmuxtest::text_at(r, 0, kCountRow, 80)).ends_with("Missed 1 of 1: question 1 of 1");
  }));
  const Grid r = quiz.coloured_grid();
  EXPECT_EQ(recited_verse(r), verse);
  for (std::size_t k = 0; k < typed.size(); ++k)
    EXPECT_EQ(trimmed(tmuxtest::text_at(r, kRecitalColumn, kRecitalRow + static_cast<int>(k), 60)), typed[k]);
  EXPECT_EQ(tmuxtest::pc_attribute(r[kVerseRow + 1][kVerseColumn]), 0x09);
  EXPECT_TRUE(trimmed(tmuxtest::text_at(r, 9, 21, 70)).starts_with("Words to work on: "))
      << trimmed(tmuxtest::text_at(r, 9, 21, 70));
  quiz.session().send_keys({"Escape"});
  EXPECT_TRUE(quiz.wait_at(0, 1, kBanner));
  EXPECT_EQ(quiz.session().wait_exit(), 0);
}

// At level 0 the verse is shown whole to read, and the key that starts the typing hides it:
// the verse window shows only its number of lines. Q is a letter in the editor, F1 shows the
// editor's keys until F1 again, and Q at a pause quits.
TEST(QuizRecite, TheWholeVerseFirstThenTheEditorsKeysAndQ) {
  Quiz quiz(dir_with_file("quiz-recite-keys", "TALVO.TXT", tmuxtest::recite_file()),
            quiz_with("--recite --hints 0 -n 2"));
  const int verse = wait_recital(quiz, 1, 2);
  ASSERT_GE(verse, 0);
  const ReciteVerse& v = recite_verses()[static_cast<std::size_t>(verse)];
  EXPECT_EQ(trimmed(tmuxtest::text_at(quiz.grid(), kPauseColumn, kPauseRow, 60)),
            "Read the verse, then strike a key to recite it...");
  for (std::size_t k = 0; k < v.lines.size(); ++k) EXPECT_EQ(verse_row(quiz.grid(), static_cast<int>(k)), v.lines[k]);
  quiz.session().send_keys({"Space"});
  ASSERT_TRUE(quiz.wait_at(kVerseColumn, kVerseRow, "The verse has 2 lines."));
  EXPECT_EQ(verse_row(quiz.grid(), 1), "");
  quiz.session().send_text("Q q");
  ASSERT_TRUE(quiz.wait_at(kRecitalColumn, kRecitalRow, "Q q")) << "Q is typed";
  quiz.session().send_keys({"F1"});
  ASSERT_TRUE(quiz.poll(tmuxtest::kWaitMs, [](const Grid& g) {
    for (int y = 0; y < 25; ++y)
      if (tmuxtest::text_at(g, 0, y, 80).find("end the recital and see the marks") != std::string::npos) return true;
    return false;
  }));
  quiz.session().send_keys({"F1"});
  ASSERT_TRUE(quiz.wait_at(kRecitalColumn, kRecitalRow, "Q q"));
  quiz.session().send_keys({"F2"});
  ASSERT_NO_FATAL_FAILURE(
      expect_recital_feedback(quiz, false, "0 of " + std::to_string(word_count(v)) + " words, 0 %", 0, 1));
  quiz.session().send_keys({"Space"});
  ASSERT_GE(wait_recital(quiz, 2, 2), 0);
  quiz.session().send_text("q");
  ASSERT_TRUE(quiz.wait_at(0, 1, kBanner));
  EXPECT_EQ(quiz.session().wait_exit(), 0);
  EXPECT_EQ(quiz.session().standard_output(), "talvquiz: 0 right out of 1 (0.0%)\n");
}

// Practice keeps each verse's level from run to run: a verse starts from the whole verse,
// goes a level up with every word right, and one down with a recital below the bar, when it
// is asked again in the same run at the lower level. One verse a run (--new 1 -n 1), each run
// later the same day (--ahead takes the verse due soonest).
TEST(QuizRecite, PracticeMovesAVersesLevelUpAndDownOverRuns) {
  const std::string dir = dir_with_file("quiz-recite-practice", "TALVO.TXT", tmuxtest::recite_file());
  int verse = -1;
  // A run at `hour`: the cue shown (its first line), recited with `lines`, then, when it falls
  // below the bar, asked again and recited right.
  const auto run = [&](int hour, const std::string& cue_kind, bool below_bar) {
    SCOPED_TRACE("run at hour " + std::to_string(hour));
    tmuxtest::Options options;
    options.env = tmuxtest::on_day(0, hour);
    options.env.push_back("XDG_STATE_HOME=" + dir + "/state");
    Quiz quiz(dir, quiz_with("--practice --recite --new 1 -n 1 --ahead"), options);
    const int asked = wait_recital(quiz, 1, 1);
    ASSERT_GE(asked, 0);
    if (verse < 0) verse = asked;
    EXPECT_EQ(asked, verse) << "the one verse of the day";
    const tmuxtest::ReciteVerse& v = recite_verses()[static_cast<std::size_t>(verse)];
    const Grid g = quiz.grid();
    const std::string pause = trimmed(tmuxtest::text_at(g, kPauseColumn, kPauseRow, 60));
    if (cue_kind == "whole") {
      EXPECT_EQ(pause, "Read the verse, then strike a key to recite it...");
      EXPECT_EQ(verse_row(g, 0), v.lines[0]);
    } else if (cue_kind == "first letters") {
      EXPECT_EQ(pause, kPause);
      EXPECT_EQ(verse_row(g, 0), kFirstLetters[static_cast<std::size_t>(verse)][0]);
    } else {
      EXPECT_EQ(pause, kPause);
      const std::string first = verse_row(g, 0);
      EXPECT_NE(first.find('_'), std::string::npos);
      EXPECT_NE(first, kFirstLetters[static_cast<std::size_t>(verse)][0]) << "every other word hidden";
      EXPECT_NE(first, v.lines[0]);
    }
    if (below_bar) {
      ASSERT_NO_FATAL_FAILURE(recite_lines(quiz, {v.lines[0]}));
      ASSERT_TRUE(quiz.wait_at(kTallyColumn, kTallyRow, "0 right out of 1"));
      EXPECT_EQ(comes_back(quiz), "Again later today");
      quiz.session().send_keys({"Space"});
      ASSERT_TRUE(quiz.wait_at(27, kCountRow, "Again: 1 out of 1"));
      EXPECT_EQ(verse_row(quiz.grid(), 0), kFirstLetters[static_cast<std::size_t>(verse)][0])
          << "asked again a level down";
    }
    ASSERT_NO_FATAL_FAILURE(recite_lines(quiz, v.lines));
    const std::string n = std::to_string(word_count(v));
    ASSERT_TRUE(quiz.wait_at(kShareColumn, kShareRow, n + " of " + n + " words, 100 %"));
    EXPECT_TRUE(comes_back(quiz).starts_with("Next: ")) << "when the verse comes back: " << comes_back(quiz);
    quiz.session().send_keys({"Space"});
    ASSERT_TRUE(quiz.wait_at(34, 3, "STATISTICS"));
    quiz.session().send_keys({"Space"});
    EXPECT_EQ(quiz.session().wait_exit(), 0);
  };
  ASSERT_NO_FATAL_FAILURE(run(1, "whole", false));
  ASSERT_NO_FATAL_FAILURE(run(2, "first letters", false));
  ASSERT_NO_FATAL_FAILURE(run(3, "half", true));
  ASSERT_NO_FATAL_FAILURE(run(4, "half", false));
}

}  // namespace
