// SPDX-License-Identifier: MIT
#include "quiz/plain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "pc/codeset.h"
#include "console/scripted.h"
#include "pc/screen_writer.h"
#include "pc/scripted.h"
#include "quiz/quiz.h"

namespace {

// Drives the plain-text quiz through in-memory streams and compares what it writes with text
// worked out from the generated test. Most cases build numbered records, turn them into a
// `quiz::Test` for a fixed seed, feed scripted input lines to `play` and search or compare the
// output. The generated questions point into the caller's record vector, so that vector must stay
// alive and unmoved while a test is used. Generation also leaves the console's random generator at
// a definite point, and repeating it with the same seed gives the same questions and the same
// later draws.
constexpr const char* kBanner =
    "Talvorine Quiz Version 2.1\nA verse quiz for the 80 x 25 screen\nFree to use and share\n";
// Ends in a blank and has no line end, because the answer is written or typed on the same line.
// Counting this text in an output counts the prompts written, first asks and repeats alike.
constexpr const char* kPrompt = "Make your choice: ";
constexpr const char* kReminder = "Please type A, B, C or D, or Q to quit.";
constexpr const char* kPause = "Try to guess by yourself, and then strike a key...";

// A record whose first line and answer carry its number; lines 2 and 4 hold text, line 3
// is empty, line 5 blank, so the verse shows as four lines.
verses::TALVO numbered_record(int i) {
  verses::TALVO r;
  // Text lines are fixed-width fields padded with blanks and have no terminator, so the whole
  // block is blanked before any words are copied in. The fifth line is never filled and stays
  // blank.
  std::memset(r.text, ' ', sizeof r.text);
  const std::string lines[4] = {"Verse " + std::to_string(i) + " under the hill", "where the grey wind goes", "",
                                "  the end of verse " + std::to_string(i)};
  for (int k = 0; k < 4; ++k) std::memcpy(r.text[k], lines[k].data(), lines[k].size());
  // The answer field, unlike the text lines, is a zero-terminated string. Clearing it first gives
  // the bytes behind the short answer a definite value.
  std::memset(r.verse, 0, sizeof r.verse);
  std::snprintf(r.verse, sizeof r.verse, "Answer %d", i);
  return r;
}

// Records 0 to n - 1, each made by `make`.
std::vector<verses::TALVO> records_of(int n, verses::TALVO (*make)(int)) {
  std::vector<verses::TALVO> records;
  // The position in the vector equals the number passed to `make`. Tests rely on this to turn a
  // record's address back into its verse number by subtracting `records.data()`.
  for (int i = 0; i < n; ++i) records.push_back(make(i));
  return records;
}

std::vector<verses::TALVO> numbered_records(int n) { return records_of(n, numbered_record); }

// A test as its building left it: the questions, and the generator that the feedback draws
// from next.
struct BuiltTest {
  quiz::Test test;
  quiz::Random random;
};

// The plain front end over `test`, answered with `input`: the questions, then the
// statistics when the test was answered to its end, then the banner, as the program puts
// them together without options (with `review`, as --review puts them, the review before
// the banner). What it wrote; the answers in `given` when it is given.
std::string play(const BuiltTest& built, const std::string& input, bool echo = true,
                 const std::string& codeset = "UTF-8", quiz::Answers* given = nullptr, bool review = false) {
  const quiz::Test& test = built.test;
  quiz::Random random = built.random;
  std::string in_bytes = input;
  std::FILE* in = in_bytes.empty() ? std::fopen("/dev/null", "r") : ::fmemopen(in_bytes.data(), in_bytes.size(), "r");
  char* out_data = nullptr;
  std::size_t out_size = 0;
  std::FILE* out = ::open_memstream(&out_data, &out_size);
  const quiz::plain::Encoding encoding = quiz::plain::Encoding::for_codeset(codeset);
  quiz::plain::Quiz plain({in, out, echo}, encoding);
  quiz::Answers answers;
  if (quiz::ask_questions(test, answers, plain, random)) {
    plain.statistics(test, answers);
    if (review) plain.review(test, answers);
  }
  plain.farewell();
  std::fclose(in);
  std::fclose(out);
  std::string output(out_data, out_size);
  std::free(out_data);
  if (given != nullptr) *given = answers;
  return output;
}

// Splits at line ends and drops them. A final line end adds no extra entry, while inner empty
// lines are kept: "a\n\nb\n" gives "a", "" and "b". Tests that step from one entry to its
// neighbour depend on the empty ones being there.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int count_of(const std::string& text, const std::string& part) {
  int count = 0;
  // The search resumes one character after the last hit, so overlapping matches would count too.
  // The phrases looked for here cannot overlap themselves, which makes the result a plain number
  // of occurrences.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Maps 0 to 3 to the records behind letters A to D, so that loops can go over the choices. There
// is no range check: `k` must lie within 0 to 3.
const verses::TALVO* slot(const quiz::UNIT& u, int k) {
  const verses::TALVO* const s[4] = {u.A, u.B, u.C, u.D};
  return s[k];
}

// Compares record addresses, not answer texts, so two records with equal answers would still be
// told apart. If the right record is in none of the four slots the result is 0, which is no letter
// a player could type.
char right_letter(const quiz::UNIT& u) {
  for (int k = 0; k < 4; ++k)
    if (slot(u, k) == u.correct) return static_cast<char>('A' + k);
  return 0;
}

// The test of `records` for `seed`, built by the quiz logic as for the screen, on a fresh
// PC and console.
BuiltTest test_for(std::vector<verses::TALVO>& records, unsigned seed) {
  console::scripted::install();
  BuiltTest built{{}, quiz::Random(seed)};
  quiz::generate_test(records.data(), static_cast<int>(records.size()), built.random, built.test);
  return built;
}

// The answer lines of one question as the plain quiz writes them.
std::string answer_lines(const quiz::UNIT& u) {
  std::string text;
  for (int k = 0; k < 4; ++k)
    text += std::string(1, static_cast<char>('A' + k)) + ". " + verses::answer_of(*slot(u, k)) + "\n";
  return text;
}

// The expected form of a `numbered_record` verse: the empty third line and the leading blanks of
// the fourth stay, while the blank fifth line and the padding on the right are gone.
std::string verse_lines(int i) {
  return "Verse " + std::to_string(i) + " under the hill\nwhere the grey wind goes\n\n  the end of verse " +
         std::to_string(i) + "\n";
}

// ---------------------------------------------------------------------------------------
// The text of a whole run, line by line.

TEST(PlainQuiz, QuitAtTheFirstPromptWritesTheQuestionThenTheBanner) {
  std::vector<verses::TALVO> records = numbered_records(4);
  const quiz::Test test = test_for(records, 77).test;
  const quiz::UNIT& u = test.unit[0];
  const std::string output = play(test_for(records, 77), "\nq\n");
  EXPECT_EQ(output, "TEST YOUR KNOWLEDGE OF THE TALVORINES\n\n1 out of 4\n" + verse_lines(test.choice[0]) +
                        "Try to guess by yourself, and then strike a key...\n" + answer_lines(u) +
                        "(Q to quit)\nMake your choice: q\n\n" + kBanner);
}

TEST(PlainQuiz, AWholeQuizAnsweredRightEndsWithTheStatistics) {
  std::vector<verses::TALVO> records = numbered_records(4);
  BuiltTest built = test_for(records, 5);
  const quiz::Test& test = built.test;
  std::string input;
  for (int q = 0; q < 4; ++q) input += "go on\n" + std::string(1, right_letter(test.unit[q])) + "\n";
  // The praise is drawn from the generator as it stands after the generation, as on the screen.
  std::vector<std::string> praise;
  for (int q = 0; q < 4; ++q) praise.push_back(quiz::right_ans[built.random.rand() % 3]);
  const std::string output = play(test_for(records, 5), input);

  const std::vector<std::string> lines = lines_of(output);
  for (int q = 0; q < 4; ++q) {
    SCOPED_TRACE("question " + std::to_string(q + 1));
    const std::string heading = std::to_string(q + 1) + " out of 4";
    const auto at = std::find(lines.begin(), lines.end(), heading);
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(*(at - 1), "") << "a blank line before every question";
    EXPECT_EQ(*(at + 1), "Verse " + std::to_string(test.choice[q]) + " under the hill");
    const auto prompt = std::find(at, lines.end(), std::string(kPrompt) + right_letter(test.unit[q]));
    ASSERT_NE(prompt, lines.end());
    std::string feedback = praise[static_cast<std::size_t>(q)];
    while (feedback.back() == ' ') feedback.pop_back();
    EXPECT_EQ(*(prompt + 1), feedback);
    EXPECT_EQ(*(prompt + 2), std::to_string(q + 1) + " right out of " + std::to_string(q + 1));
  }
  const std::string end = std::string(
                              "\nSTATISTICS\nYou answered 4 question(s) out of 4.\nThis is a 100.0 score\n"
                              "Great Job you know the talvorines very well.\n\n") +
                          kBanner;
  ASSERT_GE(output.size(), end.size());
  EXPECT_EQ(output.substr(output.size() - end.size()), end);
  EXPECT_EQ(count_of(output, "Correct answer: "), 0);
}

// One result of a four-question quiz: how many answers are right, the percentage as written with
// one decimal, and the grade line that must follow it.
struct Score {
  int right;
  const char* percent;
  const char* grade;
};

void PrintTo(const Score& s, std::ostream* os) { *os << s.right << "_right"; }

class PlainQuizScore : public testing::TestWithParam<Score> {};

// The first `right` questions answered right, the others with a wrong letter.
TEST_P(PlainQuizScore, GivesThePercentageAndTheGrade) {
  const Score s = GetParam();
  std::vector<verses::TALVO> records = numbered_records(4);
  const quiz::Test test = test_for(records, 31).test;
  std::string input;
  for (int q = 0; q < 4; ++q) {
    const char right = right_letter(test.unit[q]);
    input += "\n" + std::string(1, q < s.right ? right : (right == 'A' ? 'b' : 'a')) + "\n";
  }
  const std::string output = play(test_for(records, 31), input);
  EXPECT_NE(output.find("You answered " + std::to_string(s.right) + " question(s) out of 4.\nThis is a " + s.percent +
                        " score\n" + s.grade + "\n"),
            std::string::npos)
      << output;
  EXPECT_EQ(count_of(output, "Correct answer: "), 4 - s.right);
  for (int q = s.right; q < 4; ++q)
    EXPECT_NE(output.find("Correct answer: " + verses::answer_of(*test.unit[q].correct) + "\n"), std::string::npos);
}

// With four questions one answer is worth 25 points. Scores of 50.0 and 75.0 share the middle
// grade, while 0.0 and 100.0 take the lowest and the highest.
INSTANTIATE_TEST_SUITE_P(Results, PlainQuizScore,
                         testing::Values(Score{0, "0.0", "You need some work on the talvorines."},
                                         Score{2, "50.0", "You have a moderate understanding of the talvorines."},
                                         Score{3, "75.0", "You have a moderate understanding of the talvorines."},
                                         Score{4, "100.0", "Great Job you know the talvorines very well."}));

// ---------------------------------------------------------------------------------------
// The answer line and the end of the input.

struct Ending {
  // Names the case in the test's listed name, so it may hold only letters, digits and underscores
  // and must be unique within the suite.
  const char* name;
  const char* input;
  int questions_shown;  // "n out of 4" lines
  int prompts;          // "Make your choice: " written
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

class PlainQuizQuits : public testing::TestWithParam<Ending> {};

TEST_P(PlainQuizQuits, WithTheBannerAndStatusZeroWithoutStatistics) {
  const Ending e = GetParam();
  std::vector<verses::TALVO> records = numbered_records(4);
  const std::string output = play(test_for(records, 12), e.input);
  // The running count "n right out of m" would match too if m reached 4. None of these inputs
  // gives four answers, so only question headings are counted.
  EXPECT_EQ(count_of(output, " out of 4\n"), e.questions_shown);
  EXPECT_EQ(count_of(output, kPrompt), e.prompts);
  EXPECT_EQ(count_of(output, "STATISTICS"), 0);
  // The 2 stands for the two line ends before the banner, one closing the unfinished line and one
  // making the blank line. Checking the size first keeps the subtraction below from wrapping.
  ASSERT_GE(output.size(), std::strlen(kBanner) + 2);
  EXPECT_EQ(output.substr(output.size() - std::strlen(kBanner) - 2), std::string("\n\n") + kBanner)
      << "the prompt's line is ended, then a blank line and the banner";
}

// Each question takes one line for the pause and then lines for the prompt. "\nx\n" passes the
// pause, has x refused and meets the end of input at the repeated prompt: one question, two
// prompts. "\na\n" answers the first question and ends at the second pause: two questions, one
// prompt. A `q` counts after leading blanks, in either case, and with more text behind it.
INSTANTIATE_TEST_SUITE_P(Inputs, PlainQuizQuits,
                         testing::Values(Ending{"no_input_at_all", "", 1, 0},
                                         Ending{"end_of_input_at_the_prompt", "\n", 1, 1},
                                         Ending{"end_of_input_after_a_wrong_line", "\nx\n", 1, 2},
                                         Ending{"lower_case_q", "\nq\n", 1, 1},
                                         Ending{"q_after_blanks_and_a_tab", "\n \tQuit\n", 1, 1},
                                         Ending{"q_on_a_last_line_without_a_line_end", "\nQ", 1, 1},
                                         Ending{"end_of_input_at_the_second_pause", "\na\n", 2, 1},
                                         Ending{"q_at_the_second_question", "\nb\n\nq\n", 2, 2}),
                         [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

TEST(PlainQuiz, EveryOtherLineRepeatsThePromptOnceWithTheReminder) {
  std::vector<verses::TALVO> records = numbered_records(4);
  const quiz::Test test = test_for(records, 40).test;
  const std::string long_line(10000, 'x');
  const std::string input =
      "\n\nE\n  \n" + long_line + "\n\x1b[A\n" + std::string(1, right_letter(test.unit[0])) + "\nq\n";
  const std::string output = play(test_for(records, 40), input);
  EXPECT_EQ(count_of(output, kReminder), 5);
  EXPECT_EQ(count_of(output, kPrompt), 7);
  EXPECT_NE(output.find("1 right out of 1\n"), std::string::npos);
  EXPECT_NE(output.find(std::string(kPrompt) + "\n" + kReminder + "\n" + kPrompt + "E\n" + kReminder + "\n" + kPrompt +
                        "\n" + kReminder + "\n" + kPrompt + "x\n" + kReminder + "\n" + kPrompt + "\n" + kReminder),
            std::string::npos)
      << "each line echoes its first printable character, an ESC none: " << output;
  EXPECT_EQ(output.find('\x1b'), std::string::npos);
}

TEST(PlainQuiz, PromptsAreNotCompletedWhenTheInputIsEchoedByATerminal) {
  std::vector<verses::TALVO> records = numbered_records(4);
  const quiz::Test test = test_for(records, 8).test;
  const char right = right_letter(test.unit[0]);
  const std::string output = play(test_for(records, 8), "\n" + std::string(1, right) + "\n", /*echo=*/false);
  EXPECT_NE(output.find("strike a key...A. "), std::string::npos) << output;
  EXPECT_EQ(count_of(output, std::string(kPrompt) + right), 0);
  const std::size_t prompt = output.find(kPrompt);
  ASSERT_NE(prompt, std::string::npos);
  const std::string after = output.substr(prompt + std::strlen(kPrompt));
  EXPECT_TRUE(after.starts_with("GOOD ANSWER\n") || after.starts_with("KEEP IT UP\n") ||
              after.starts_with("WAY TO GO\n"))
      << after;
}

// ---------------------------------------------------------------------------------------
// The refusals of the start-up.

class PlainQuizRefusal : public testing::TestWithParam<std::string> {};

TEST_P(PlainQuizRefusal, IsTheBannerThenTheMessageUnderABlankLine) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* out = ::open_memstream(&data, &size);
  const quiz::plain::Encoding encoding = quiz::plain::Encoding::for_codeset("UTF-8");
  // Only the refusal is called, with no questions asked. It writes the banner by itself, so a
  // caller must not add a farewell to it.
  quiz::plain::Quiz({stdin, out, true}, encoding).refuse(GetParam().c_str());
  std::fclose(out);
  EXPECT_EQ(std::string(data, size), std::string(kBanner) + "\n" + GetParam() + "\n");
  std::free(data);
}

// The messages come from the quiz logic's own functions, so the test checks where they are placed
// and does not repeat their wording.
INSTANTIATE_TEST_SUITE_P(Messages, PlainQuizRefusal,
                         testing::Values(quiz::cannot_open("TALVO.TXT"), quiz::too_few_records("TALVO.TXT")));

// ---------------------------------------------------------------------------------------
// The same test as the screen quiz.

struct Generation {
  int records;
  unsigned seed;
};

void PrintTo(const Generation& g, std::ostream* os) { *os << g.records << "_records_seed_" << g.seed; }

class PlainQuizGeneration : public testing::TestWithParam<Generation> {};

// The screen quiz's generation runs on the scripted PC; the plain quiz's questions are read
// back from its output: the verse asked and the answer at every letter.
TEST_P(PlainQuizGeneration, AsksWhatTheScreenQuizAsksInTheSameOrderAtTheSameLetters) {
  const Generation g = GetParam();
  std::vector<verses::TALVO> records = numbered_records(g.records);
  console::scripted::install();
  quiz::Test screen{};
  quiz::Random random(g.seed);
  quiz::generate_test(records.data(), g.records, random, screen);

  std::string input;
  for (int q = 0; q < screen.q_limit; ++q) input += "\nA\n";
  const std::vector<std::string> lines = lines_of(play({screen, random}, input));
  int q = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != std::to_string(q + 1) + " out of " + std::to_string(screen.q_limit)) continue;
    SCOPED_TRACE("question " + std::to_string(q + 1));
    const quiz::UNIT& u = screen.unit[q];
    const long asked = u.correct - records.data();
    EXPECT_EQ(lines[i + 1], "Verse " + std::to_string(asked) + " under the hill");
    const auto answers = std::find(lines.begin() + static_cast<long>(i), lines.end(), "A. " + verses::answer_of(*u.A));
    ASSERT_NE(answers, lines.end());
    EXPECT_EQ(*(answers + 1), "B. " + verses::answer_of(*u.B));
    EXPECT_EQ(*(answers + 2), "C. " + verses::answer_of(*u.C));
    EXPECT_EQ(*(answers + 3), "D. " + verses::answer_of(*u.D));
    ++q;
  }
  EXPECT_EQ(q, screen.q_limit);
}

// Holds sizes from 4 records, where every question must use all four as choices, up to 100, with
// the seeds 0 and 0xFFFF as the ends of a 16-bit range.
INSTANTIATE_TEST_SUITE_P(Seeds, PlainQuizGeneration,
                         testing::Values(Generation{4, 0}, Generation{4, 0xFFFF}, Generation{7, 123}, Generation{20, 9},
                                         Generation{35, 4242}, Generation{100, 31337}));

// A whole run never shows the PC's screen, reads a key or pauses: the plain quiz needs no
// device behind the PC.
TEST(PlainQuiz, ShowsNothingOfThePc) {
  console::scripted::install();
  std::vector<verses::TALVO> records = numbered_records(4);
  const quiz::Test test = test_for(records, 3).test;
  std::string input;
  for (int q = 0; q < 4; ++q) input += "\n" + std::string(1, right_letter(test.unit[q])) + "\n";
  const std::string output = play(test_for(records, 3), input);
  EXPECT_NE(output.find("STATISTICS"), std::string::npos);
  EXPECT_EQ(pc::scripted::presents(), 0);
  EXPECT_EQ(pc::scripted::pauses_ms(), 0);
  EXPECT_EQ(pc::scripted::bells(), 0);
  EXPECT_EQ(pc::scripted::standard_output(), "");
  // Nor does it paint video memory that no one sees: every cell is as a fresh PC has it.
  const auto cells = [] {
    const pc::Frame frame = pc::scripted::frame();
    return std::vector<std::uint16_t>(frame.cells.begin(), frame.cells.end());
  };
  const std::vector<std::uint16_t> painted = cells();
  pc::scripted::install();
  EXPECT_EQ(painted, cells());
}

// ---------------------------------------------------------------------------------------
// Verse text in the user's encoding.

struct Glyph {
  // A character code as the records store it, with the bytes expected for it in each of the four
  // codesets tested.
  unsigned char code;
  const char* utf8;
  const char* ascii;   // ANSI_X3.4-1968, the C locale's codeset
  const char* latin1;  // ISO-8859-1
  const char* koi8;    // KOI8-R, whose line drawing lies partly in the C1 range 128 to 159
};

void PrintTo(const Glyph& g, std::ostream* os) { *os << static_cast<int>(g.code); }

// The order has to match the `expected` array in the conversion test, which pairs the two by
// index.
constexpr const char* kCodesets[] = {"UTF-8", "ANSI_X3.4-1968", "ISO-8859-1", "KOI8-R"};

class PlainEncoding : public testing::TestWithParam<Glyph> {};

TEST_P(PlainEncoding, ConvertsThroughTheCodePageTable) {
  const Glyph g = GetParam();
  // Built with an explicit length, so that code 0 makes a string of one character and not an empty
  // one.
  const std::string code(1, static_cast<char>(g.code));
  const char* const expected[] = {g.utf8, g.ascii, g.latin1, g.koi8};
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(quiz::plain::Encoding::for_codeset(kCodesets[k]).text(code), expected[k]) << kCodesets[k];
}

// Codes 0 and 0xFF both become a plain blank. Line drawing in KOI8-R shows both outcomes: 0xC9
// keeps the codeset's own byte 0xA5, while 0xC4 falls back to '-' because that character's KOI8-R
// place is in the C1 range. Code 0x82 is one byte in ISO-8859-1, two in UTF-8 and the bare letter
// 'e' in the others.
INSTANTIATE_TEST_SUITE_P(Codes, PlainEncoding,
                         testing::Values(Glyph{'A', "A", "A", "A", "A"}, Glyph{'~', "~", "~", "~", "~"},
                                         Glyph{0, " ", " ", " ", " "}, Glyph{1, "\u263A", "o", "o", "o"},
                                         Glyph{7, "\u2022", "*", "*", "*"}, Glyph{10, "\u25D9", "#", "#", "#"},
                                         Glyph{27, "\u2190", "<", "<", "<"}, Glyph{127, "\u2302", "?", "?", "?"},
                                         Glyph{0x82, "\u00E9", "e", "\xE9", "e"},
                                         Glyph{0x9B, "\u00A2", "c", "\xA2", "c"},
                                         Glyph{0xE1, "\u00DF", "s", "\xDF", "s"},
                                         Glyph{0xC9, "\u2554", "+", "+", "\xA5"},
                                         Glyph{0xBA, "\u2551", "|", "|", "\xA1"}, Glyph{0xC4, "\u2500", "-", "-", "-"},
                                         Glyph{0xF8, "\u00B0", "o", "\xB0", "o"}, Glyph{0xDB, "\u2588", "#", "#", "#"},
                                         Glyph{0xE3, "\u03C0", "?", "?", "?"}, Glyph{0xFF, " ", " ", " ", " "}));

// In a one-byte codeset, the C locale's among them, the plain quiz writes every character as
// the screen quiz shows it on a terminal without line drawing: the codeset's own where it
// has one, else the one ASCII stand-in ('e' for 'é').
TEST(PlainEncoding, WritesWhatTheScreenShowsInAOneByteCodeset) {
  for (const char* name : {"ANSI_X3.4-1968", "ISO-8859-1", "KOI8-R"}) {
    const quiz::plain::Encoding encoding = quiz::plain::Encoding::for_codeset(name);
    pc::Codeset codeset(name);
    const pc::Glyphs screen = pc::glyphs_for_codeset(codeset, "", "", "", "");
    // Goes through all 256 codes, so a change to either conversion that is not made in the other
    // shows up here with the codeset and code that differ.
    for (int c = 0; c < 256; ++c)
      EXPECT_EQ(encoding.text(std::string(1, static_cast<char>(c))), screen.text[static_cast<std::size_t>(c)])
          << name << " " << c;
  }
}

// No character of the code page becomes a control byte, C0 or C1, in any codeset; in the C
// locale's everything is ASCII. A codeset the C library does not know still gives ASCII.
TEST(PlainEncoding, NeverWritesAControlByte) {
  std::string all;
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  for (const char* name : {"UTF-8", "ANSI_X3.4-1968", "ISO-8859-1", "KOI8-R", "NO-SUCH-CODESET"}) {
    SCOPED_TRACE(name);
    const bool utf8 = std::strcmp(name, "UTF-8") == 0;
    const quiz::plain::Encoding encoding = quiz::plain::Encoding::for_codeset(name);
    // Offset 32 and length 95 cover codes 32 to 126, the printable ASCII characters, which must
    // come through unchanged in all five cases.
    EXPECT_EQ(encoding.text(all.substr(32, 95)), all.substr(32, 95)) << "ASCII as it stands";
    const std::string text = encoding.text(all);
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_TRUE(byte >= 32 && byte != 127) << static_cast<int>(byte);
      // The C1 check holds only for one-byte codesets. In UTF-8 the bytes 128 to 159 are ordinary
      // continuation bytes: U+263A, for example, is E2 98 BA.
      if (!utf8) {
        EXPECT_TRUE(byte < 128 || byte >= 160) << static_cast<int>(byte);
      }
      if (std::strcmp(name, "ANSI_X3.4-1968") == 0 || std::strcmp(name, "NO-SUCH-CODESET") == 0) {
        EXPECT_LT(byte, 128);
      }
    }
  }
}

// The locale the environment names decides, whether or not it is installed.
TEST(PlainEncoding, FollowsTheLocaleOfTheEnvironment) {
  const char* saved = std::getenv("LC_ALL");
  // Copied into a string because the `setenv` calls below may make the pointer from `getenv`
  // invalid.
  const std::string kept = saved != nullptr ? saved : "";
  // One character whose result differs in all three settings below: two bytes in UTF-8, one in
  // ISO-8859-1 and a plain letter in the C locale.
  const std::string e_acute(1, '\x82');
  ::setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_EQ(quiz::plain::Encoding::of_locale().text(e_acute), "\u00E9");
  ::setenv("LC_ALL", "xx_YY.ISO-8859-1", 1);
  EXPECT_EQ(quiz::plain::Encoding::of_locale().text(e_acute), "\xE9");
  ::setenv("LC_ALL", "C", 1);
  EXPECT_EQ(quiz::plain::Encoding::of_locale().text(e_acute), "e");
  // Puts the environment back for the tests that follow. An unset variable is removed again and
  // not left set to an empty text. The checks above are EXPECTs, so a failure among them does not
  // skip this step.
  if (saved != nullptr) {
    ::setenv("LC_ALL", kept.c_str(), 1);
  } else {
    ::unsetenv("LC_ALL");
  }
}

// Verses and answers of every byte, shown in every codeset: only printable
// bytes and line ends come out; trailing blanks and the trailing empty lines of a verse go.
TEST(PlainQuiz, VersesAndAnswersOfAnyBytesGiveOnlyPrintableLines) {
  std::vector<verses::TALVO> records = numbered_records(6);
  for (int i = 0; i < 6; ++i) {
    verses::TALVO& r = records[static_cast<std::size_t>(i)];
    for (int k = 0; k < 60; ++k) r.text[1][k] = static_cast<char>((i * 60 + k) % 32);         // the control bytes
    for (int k = 0; k < 60; ++k) r.text[2][k] = static_cast<char>(128 + (i * 60 + k) % 128);  // 128 to 255
    // Values start at 1, since a zero would end the answer early. Record 0 gets 1 to 19. Record 1
    // goes on from 20 to 31 at k = 11 and then jumps to 128 + 19 + 12 = 159. The largest, for
    // record 5 at k = 18, is 241, so nothing overflows a byte.
    for (int k = 0; k < 19; ++k)
      r.verse[k] = static_cast<char>(i * 19 + k + 1 < 32 ? i * 19 + k + 1 : 128 + i * 19 + k);
    // Fills the field's last byte as well, leaving no terminator in it. The answer must therefore
    // be bounded by its length, and reading past the field would show up as extra text.
    r.verse[19] = static_cast<char>(0x1B);
  }
  std::string input;
  for (int q = 0; q < 6; ++q) input += "\nD\n";
  for (const char* name : kCodesets) {
    SCOPED_TRACE(name);
    // The same seed gives the same questions each time round, so only the codeset changes between
    // runs.
    const std::string output = play(test_for(records, 2), input, true, name);
    EXPECT_NE(output.find("STATISTICS"), std::string::npos);
    for (const char c : output) {
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_TRUE(c == '\n' || (byte >= 32 && byte != 127)) << static_cast<int>(byte);
    }
    // UTF-8 is left out because its multi-byte characters properly use these byte values. In the
    // one-byte codesets they would be C1 control characters.
    if (std::strcmp(name, "UTF-8") != 0) {
      EXPECT_EQ(output.find_first_of(std::string("\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F"
                                                 "\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F")),
                std::string::npos);
    }
    // Prompts end in a blank by themselves, but here each one is completed with the letter read,
    // so no line may end in a blank.
    for (const std::string& line : lines_of(output)) {
      if (!line.empty()) {
        EXPECT_NE(line.back(), ' ') << line;
      }
    }
  }
}

TEST(PlainQuiz, VerseKeepsItsInnerEmptyLineAndLeadingBlanksAndDropsTheRest) {
  std::vector<verses::TALVO> records = numbered_records(4);
  const quiz::Test test = test_for(records, 19).test;
  const std::string output = play(test_for(records, 19), "");
  EXPECT_EQ(output, "TEST YOUR KNOWLEDGE OF THE TALVORINES\n\n1 out of 4\n" + verse_lines(test.choice[0]) +
                        "Try to guess by yourself, and then strike a key...\n\n" + kBanner);
}

TEST(PlainQuiz, AnswerControlBytesShowAsTheScreenShowsThem) {
  std::vector<verses::TALVO> records = numbered_records(4);
  for (verses::TALVO& r : records) std::memcpy(r.verse + 8, "\n\a\x01\x82", 5);
  const std::string output = play(test_for(records, 4), "\nq\n");
  for (const std::string number : {"0", "1", "2", "3"})
    EXPECT_NE(output.find(". Answer " + number + "  \u263A\u00E9\n"), std::string::npos) << output;
}

// ---------------------------------------------------------------------------------------
// The pieces a run is made of, as the program puts them together with its options.

// Standard output in memory, read back as a string.
class MemoryOut {
 public:
  // Passes the addresses of two members to the stream, which writes through them at each flush and
  // at the close.
  MemoryOut() : file_(::open_memstream(&data_, &size_)) {}
  ~MemoryOut() {
    std::fclose(file_);
    std::free(data_);
  }
  // Copying is barred because two objects would close the same stream and free the same buffer,
  // and the stream would go on updating the members of the first.
  MemoryOut(const MemoryOut&) = delete;
  MemoryOut& operator=(const MemoryOut&) = delete;
  std::FILE* file() { return file_; }
  // The flush brings the pointer and size up to date, so the text can be read while the stream is
  // still open and again after more output.
  std::string text() {
    std::fflush(file_);
    return std::string(data_, size_);
  }

 private:
  // Both must be declared before `file_`. Members are initialised in this order, and starting
  // values set after `open_memstream` had run could overwrite what it stored.
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};

TEST(PlainQuizReview, ListsTheMissedQuestionsWithTheAnswerGivenAndTheRightOne) {
  std::vector<verses::TALVO> records = numbered_records(4);
  const quiz::Test test = test_for(records, 50).test;
  quiz::Answers answers;
  std::string expected = "\nREVIEW OF THE QUESTIONS YOU MISSED\n";
  for (int q = 0; q < 4; ++q) {
    const quiz::UNIT& u = test.unit[q];
    const char right = right_letter(u);
    const char wrong = right == 'D' ? 'C' : 'D';
    answers.record(u, q % 2 == 1 ? wrong : right);
    if (q % 2 == 0) continue;
    expected += "\nMissed " + std::to_string(q / 2 + 1) + " of 2: question " + std::to_string(q + 1) + " of 4\n" +
                verse_lines(test.choice[q]) + "Your answer:  " + std::string(1, wrong) + ". " +
                verses::answer_of(*quiz::chosen(u, wrong)) + "\nRight answer: " + std::string(1, right) + ". " +
                verses::answer_of(*u.correct) + "\n";
  }
  MemoryOut out;
  const quiz::plain::Encoding encoding = quiz::plain::Encoding::for_codeset("UTF-8");
  quiz::plain::Quiz plain({stdin, out.file(), true}, encoding);
  plain.review(test, answers);
  EXPECT_EQ(out.text(), expected);
}

TEST(PlainQuizReview, SaysSoWhenNothingWasMissed) {
  std::vector<verses::TALVO> records = numbered_records(5);
  const quiz::Test test = test_for(records, 51).test;
  quiz::Answers answers;
  for (int q = 0; q < test.q_limit; ++q) answers.record(test.unit[q], right_letter(test.unit[q]));
  MemoryOut out;
  const quiz::plain::Encoding encoding = quiz::plain::Encoding::for_codeset("UTF-8");
  quiz::plain::Quiz plain({stdin, out.file(), true}, encoding);
  plain.statistics(test, answers, {"Reviewed today: 5", "Due tomorrow: 0, in the next 7 days: 5"});
  plain.review(test, answers);
  EXPECT_EQ(out.text(),
            "\nSTATISTICS\nYou answered 5 question(s) out of 5.\nThis is a 100.0 score\n"
            "Great Job you know the talvorines very well.\nReviewed today: 5\nDue tomorrow: 0, in the next 7 days: 5\n"
            "\nNo question was missed: there is nothing to review.\n");
}

// Every answer reaches the caller (practice, say) as it is given, with its grade; what the
// caller gives back follows the running count, and a wrong answer is asked again after the
// others ("Again: "), until it is right or has been asked three times.
TEST(PlainQuizAsk, HandsEachAnswerOnAndRecordsIt) {
  std::vector<verses::TALVO> records = numbered_records(4);
  BuiltTest built = test_for(records, 52);
  const quiz::Test& test = built.test;
  const char wrong = right_letter(test.unit[1]) == 'A' ? 'B' : 'A';
  std::string input = "\n" + std::string(1, right_letter(test.unit[0])) + "\n\nx\n" + std::string(1, wrong) + "\n\n" +
                      std::string(1, right_letter(test.unit[2])) + "\n";
  std::FILE* in = ::fmemopen(input.data(), input.size(), "r");
  MemoryOut out;
  const quiz::plain::Encoding encoding = quiz::plain::Encoding::for_codeset("UTF-8");
  quiz::plain::Quiz plain({in, out.file(), true}, encoding);
  quiz::Answers answers;
  std::vector<std::pair<const quiz::UNIT*, int>> handed;
  EXPECT_FALSE(quiz::ask_questions(
      test, answers, plain, built.random,
      [&](const quiz::UNIT& u, const quiz::Answer&, int grade, bool again) {
        handed.emplace_back(&u, grade);
        return std::string(again ? "Again later today" : "Next: in 2 days");
      },
      "Today: 0 due, 4 new; 0 of 4 verses learned"))
      << "the input ends at the fourth question: " << out.text();
  std::fclose(in);
  ASSERT_EQ(answers.count, 3);
  ASSERT_EQ(handed.size(), 3u);
  for (int q = 0; q < 3; ++q) {
    EXPECT_EQ(handed[static_cast<std::size_t>(q)].first, &test.unit[q]);
    EXPECT_EQ(handed[static_cast<std::size_t>(q)].second, q != 1 ? 3 : 1);
    EXPECT_EQ(answers.answer[q].given == test.unit[q].correct, q != 1);
  }
  const std::string text = out.text();
  EXPECT_TRUE(text.starts_with(std::string(quiz::kQuizHeading) + "\nToday: 0 due, 4 new; 0 of 4 verses learned\n\n1 out of 4\n"))
      << text;
  EXPECT_NE(text.find("\n1 right out of 1\nNext: in 2 days\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n1 right out of 2\nAgain later today\n"), std::string::npos) << text;
}

TEST(PlainQuizAsk, AWrongAnswerIsAskedAgainAfterTheOthers) {
  std::vector<verses::TALVO> records = numbered_records(4);
  BuiltTest built = test_for(records, 53);
  const quiz::Test& test = built.test;
  const char right1 = right_letter(test.unit[1]);
  const char wrong1 = right1 == 'A' ? 'B' : 'A';
  std::string input;
  for (int q = 0; q < 4; ++q) input += "\n" + std::string(1, q == 1 ? wrong1 : right_letter(test.unit[q])) + "\n";
  input += "\n" + std::string(1, wrong1) + "\n\n" + std::string(1, right1) + "\n";
  std::FILE* in = ::fmemopen(input.data(), input.size(), "r");
  MemoryOut out;
  const quiz::plain::Encoding encoding = quiz::plain::Encoding::for_codeset("UTF-8");
  quiz::plain::Quiz plain({in, out.file(), true}, encoding);
  quiz::Answers answers;
  std::vector<int> grades;
  EXPECT_TRUE(quiz::ask_questions(test, answers, plain, built.random, [&](const quiz::UNIT& u, const quiz::Answer&, int grade, bool) {
    EXPECT_EQ(&u - test.unit, grades.size() < 4 ? static_cast<long>(grades.size()) : 1);
    grades.push_back(grade);
    return std::string();
  }));
  std::fclose(in);
  EXPECT_EQ(grades, (std::vector<int>{3, 1, 3, 3, 1, 3})) << "asked twice again, then right";
  EXPECT_EQ(answers.count, 4) << "only the first answers count";
  EXPECT_EQ(answers.score(), 3);
  const std::string text = out.text();
  const std::size_t again = text.find("\nAgain: 2 out of 4\n");
  ASSERT_NE(again, std::string::npos) << text;
  EXPECT_NE(text.find("\nAgain: 2 out of 4\n", again + 1), std::string::npos) << text;
  EXPECT_GT(again, text.find("\n4 out of 4\n")) << "after the other questions";
  EXPECT_NE(text.find("\n3 right out of 4\n", again), std::string::npos) << "the count stays";
}

// ---------------------------------------------------------------------------------------
// The question modes: the questions the screen quiz's generation built, written as lines,
// answered with lines.

using quiz::Mode;

// Verses of two to five lines, each line and answer carrying the verse's number; every
// third verse starts with an empty line, every fourth has one in its middle.
verses::TALVO shaped_record(int i) {
  verses::TALVO r;
  std::memset(r.text, ' ', sizeof r.text);
  const int lines = 2 + i % 4;
  // Verse 3 starts in row 1 and asks for 5 lines, so rows 1 to 4 take four of them and the fifth
  // is dropped. Verse 12 also starts in row 1 but has 2 lines and skips a row between them, so its
  // text stands in rows 1 and 3.
  int row = i % 3 == 0 ? 1 : 0;
  for (int k = 0; k < lines && row < 5; ++k, ++row) {
    if (i % 4 == 0 && k == 1) ++row;
    // The skip above can move the row on after the loop's own test, so it is tested again before
    // writing.
    if (row >= 5) break;
    const std::string text = "Verse " + std::to_string(i) + " line " + std::to_string(k + 1);
    std::memcpy(r.text[row], text.data(), text.size());
  }
  std::memset(r.verse, 0, sizeof r.verse);
  std::snprintf(r.verse, sizeof r.verse, "Answer %d", i);
  return r;
}

std::vector<verses::TALVO> shaped_records(int n) { return records_of(n, shaped_record); }

std::string trimmed(const char* line) {
  // A text line fills its 60 characters without a terminator, so the length must be given. A line
  // of blanks becomes an empty string, which the callers take as an empty line.
  std::string text(line, 60);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

struct ModeGeneration {
  Mode mode;
  int records;
  unsigned seed;
};

void PrintTo(const ModeGeneration& g, std::ostream* os) {
  // Indexed by the mode's numeric value, so the names must follow the order of the `Mode`
  // enumerators and grow with them.
  const char* names[] = {"choice", "type", "lines", "reverse"};
  *os << names[static_cast<int>(g.mode)] << "_" << g.records << "_records_seed_" << g.seed;
}

class PlainModes : public testing::TestWithParam<ModeGeneration> {
 protected:
  void SetUp() override {
    console::scripted::install();
  }
};

// What a question shows, worked out from the records: the verse up to its last line that
// is not empty; in `lines` its first unit.shown lines likewise; in `reverse` the answer.
std::vector<std::string> expected_shown(Mode mode, const quiz::UNIT& u) {
  std::vector<std::string> shown;
  if (mode == Mode::reverse) return {verses::answer_of(*u.correct)};
  // In `lines` mode `shown` is how many lines the player may see before naming the next. If it is
  // 3 and the third line is empty, two lines are expected. Empty lines at the start or in the
  // middle stay.
  const int lines = mode == Mode::lines ? u.shown : 5;
  for (int k = 0; k < lines; ++k) shown.push_back(trimmed(u.correct->text[k]));
  while (!shown.empty() && shown.back().empty()) shown.pop_back();
  return shown;
}

// What the choices read, worked out from the records.
std::string expected_choice(Mode mode, const quiz::UNIT& u, int k) {
  if (mode == Mode::lines) return u.line[k];
  const verses::TALVO* r = quiz::chosen(u, static_cast<char>('A' + k));
  if (mode != Mode::reverse) return verses::answer_of(*r);
  for (const auto& line : r->text)
    if (!trimmed(line).empty()) return trimmed(line);
  return "";
}

// The questions the screen quiz's generation built for a seed are the plain quiz's: the
// text each shows and the choices at each letter, or for typing the prompt for the answer.
// Each question is answered right, the last one wrong, and the review shows that one.
TEST_P(PlainModes, AskWhatTheScreenQuizAsks) {
  const ModeGeneration g = GetParam();
  std::vector<verses::TALVO> records = shaped_records(g.records);
  quiz::Records table(records.data(), g.records);
  quiz::Test screen{};
  quiz::Random random(g.seed);
  quiz::generate_test(table, random, screen, 20, g.mode);
  ASSERT_GT(screen.q_limit, 0);

  std::string input;
  for (int q = 0; q < screen.q_limit; ++q) {
    const quiz::UNIT& u = screen.unit[q];
    const bool last = q + 1 == screen.q_limit;
    if (g.mode == Mode::type) {
      input += "\n" + (last ? std::string("not it") : verses::answer_of(*u.correct)) + "\n";
    } else {
      const char right = quiz::right_choice(u);
      input += "\n" + std::string(1, last ? (right == 'A' ? 'B' : 'A') : right) + "\n";
    }
  }
  quiz::Answers answers;
  const std::vector<std::string> lines = lines_of(play({screen, random}, input, true, "UTF-8", &answers, true));
  ASSERT_EQ(answers.count, screen.q_limit);
  int q = 0;
  std::size_t i = 0;
  for (; i < lines.size() && q < screen.q_limit; ++i) {
    if (lines[i] != std::to_string(q + 1) + " out of " + std::to_string(screen.q_limit)) continue;
    SCOPED_TRACE("question " + std::to_string(q + 1));
    const quiz::UNIT& u = screen.unit[q];
    const std::vector<std::string> shown = expected_shown(g.mode, u);
    for (std::size_t k = 0; k < shown.size(); ++k) ASSERT_EQ(lines.at(i + 1 + k), shown[k]);
    std::size_t at = i + 1 + shown.size();
    ASSERT_EQ(lines.at(at++), kPause);
    if (g.mode == Mode::type) {
      EXPECT_TRUE(lines.at(at).starts_with("Your answer: ")) << lines.at(at);
    } else {
      if (g.mode == Mode::lines) {
        EXPECT_EQ(lines.at(at++), "Which line comes next?");
      } else if (g.mode == Mode::reverse) {
        EXPECT_EQ(lines.at(at++), "Which verse is it?");
      }
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(lines.at(at++), std::string(1, static_cast<char>('A' + k)) + ". " + expected_choice(g.mode, u, k));
    }
    EXPECT_EQ(answers.answer[q].right, q + 1 < screen.q_limit);
    ++q;
  }
  EXPECT_EQ(q, screen.q_limit);

  const quiz::UNIT& missed = screen.unit[screen.q_limit - 1];
  const std::string right = g.mode == Mode::type
                                ? verses::answer_of(*missed.correct)
                                : std::string(1, quiz::right_choice(missed)) + ". " +
                                      expected_choice(g.mode, missed, quiz::right_choice(missed) - 'A');
  const auto review = std::find(lines.begin(), lines.end(), "REVIEW OF THE QUESTIONS YOU MISSED");
  ASSERT_NE(review, lines.end());
  const auto right_line = std::find(review, lines.end(), "Right answer: " + right);
  EXPECT_NE(right_line, lines.end()) << "the review's right answer";
  const std::vector<std::string> shown = expected_shown(g.mode, missed);
  EXPECT_EQ(*(right_line - 2 - static_cast<long>(shown.size())),
            "Missed 1 of 1: question " + std::to_string(screen.q_limit) + " of " + std::to_string(screen.q_limit));
}

INSTANTIATE_TEST_SUITE_P(Seeds, PlainModes,
                         testing::Values(ModeGeneration{Mode::type, 4, 0}, ModeGeneration{Mode::type, 30, 77},
                                         ModeGeneration{Mode::lines, 4, 1}, ModeGeneration{Mode::lines, 12, 0xFFFF},
                                         ModeGeneration{Mode::lines, 60, 4242}, ModeGeneration{Mode::reverse, 4, 2},
                                         ModeGeneration{Mode::reverse, 25, 31337}));

struct Typed {
  const char* name;
  const char* codeset;
  std::string typed;   // in the codeset's bytes
  std::string answer;  // code page 437
  std::string echoed;  // the prompt's line completed with the answer read, in the codeset
  bool right;          // counted right
  std::string under;   // the line under the praise or consolation, or "" for none
};

void PrintTo(const Typed& t, std::ostream* os) { *os << t.name; }

class PlainTyped : public testing::TestWithParam<Typed> {
 protected:
  void SetUp() override {
    console::scripted::install();
  }
};

// A typed line, read in the locale's codeset and cut to an answer's 19 characters, against
// a record's answer: the prompt's line, the feedback and the count.
TEST_P(PlainTyped, IsReadInTheLocalesCodesetAndJudged) {
  const Typed t = GetParam();
  std::vector<verses::TALVO> records = shaped_records(4);
  for (verses::TALVO& r : records) {
    std::memset(r.verse, 0, sizeof r.verse);
    std::memcpy(r.verse, t.answer.data(), std::min<std::size_t>(t.answer.size(), sizeof r.verse));
  }
  quiz::Records table(records.data(), 4);
  quiz::Test test{};
  quiz::Random random(3);
  quiz::generate_test(table, random, test, 1, Mode::type);
  quiz::Answers answers;
  const std::vector<std::string> lines = lines_of(play({test, random}, "\n" + t.typed + "\n", true, t.codeset, &answers));
  const auto count = std::find(lines.begin(), lines.end(), std::string(t.right ? "1" : "0") + " right out of 1");
  ASSERT_NE(count, lines.end()) << "the count";
  const auto feedback = count - (t.under.empty() ? 1 : 2);
  const std::vector<std::string> texts =
      t.right ? std::vector<std::string>{"GOOD ANSWER", "KEEP IT UP", "WAY TO GO"}
              : std::vector<std::string>{"Sorry, try again...", "Wrong answer", "Try harder"};
  EXPECT_NE(std::find(texts.begin(), texts.end(), *feedback), texts.end()) << *feedback;
  if (!t.under.empty()) {
    EXPECT_EQ(*(count - 1), t.under);
  }
  EXPECT_EQ(*(feedback - 1), "Your answer: " + t.echoed);
}

// Case, accents and the final '!' do not matter: "CAFÉ CREME!" is plainly right for "Café crème".
// A letter the code page lacks is dropped, so "CRÈME" is read as "CRME", one letter short, and
// counts as right with the spelling shown. The euro sign leaves two blanks and still matches.
// "Answer 01 at length" is exactly 19 characters, so the rest is cut. An empty line is taken as a
// wrong answer here and does not repeat the prompt.
INSTANTIATE_TEST_SUITE_P(
    Lines, PlainTyped,
    testing::Values(
        Typed{"right_in_utf8", "UTF-8", "CAF\xc3\x89 CREME!", "Caf\x82 cr\x8Ame", "CAF\xc3\x89 CREME!", true, ""},
        Typed{"a_letter_the_code_page_lacks_is_a_slip", "UTF-8", "CAF\xc3\x89 CR\xc3\x88ME", "Caf\x82 cr\x8Ame",
              "CAF\xc3\x89 CRME", true, "Near miss, spelled: Caf\xc3\xa9 cr\xc3\xa8me"},
        Typed{"near_miss_in_utf8", "UTF-8", "caf\xc3\xa9 crme", "Caf\x82 cr\x8Ame", "caf\xc3\xa9 crme", true,
              "Near miss, spelled: Caf\xc3\xa9 cr\xc3\xa8me"},
        Typed{"wrong_in_latin1", "ISO-8859-1", "caf\xe9", "Sonnet 18", "caf\xe9", false, "Correct answer: Sonnet 18"},
        Typed{"right_answer_in_latin1", "ISO-8859-1", "Caf\xe9 cr\xe8me", "Caf\x82 cr\x8Ame", "Caf\xe9 cr\xe8me", true,
              ""},
        Typed{"a_character_the_code_page_lacks_is_dropped", "UTF-8", "Euro \xe2\x82\xac sign", "Euro sign",
              "Euro  sign", true, ""},
        Typed{"past_nineteen_characters_is_cut", "UTF-8", "Answer 01 at length and more", "Answer 01 at length",
              "Answer 01 at length", true, ""},
        Typed{"an_empty_line", "UTF-8", "", "Hope", "", false, "Correct answer: Hope"}),
    [](const testing::TestParamInfo<Typed>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Recitals.

// A recital test of `count` questions on `records`, at cue level `hints`, built as for the
// screen on a fresh PC and console.
BuiltTest recital_test_for(std::vector<verses::TALVO>& records, unsigned seed, int count, int hints) {
  console::scripted::install();
  quiz::Records table(records.data(), static_cast<int>(records.size()));
  BuiltTest built{{}, quiz::Random(seed)};
  quiz::generate_test(table, built.random, built.test, count, Mode::recite);
  for (int q = 0; q < built.test.q_limit; ++q) built.test.unit[q].hints = hints;
  return built;
}

std::string without_trailing_blanks(std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// The first-letter cue of numbered_record(i), as its lines show.
std::string first_letters(int i) {
  const std::string n = std::to_string(i);
  return "V____ " + n + " u____ t__ h___\nw____ t__ g___ w___ g___\n\n  t__ e__ o_ v____ " + n + "\n";
}

// A verse recited right and one with a word wrong and one left out: the question headed by
// the verse's answer over the cue, the recital read after its prompt up to an empty line and
// written back where nothing echoes it, the marks in text with the share of words right, the
// count; then the review of the one below the bar with its lines typed and its weak words.
TEST(PlainRecital, MarksEachRecitalWordByWordAndReviewsTheMissedOne) {
  std::vector<verses::TALVO> records = numbered_records(6);
  BuiltTest built = recital_test_for(records, 19, 2, 1);
  const quiz::Test& test = built.test;
  ASSERT_EQ(test.q_limit, 2);
  const int first = test.choice[0];
  const int second = test.choice[1];
  const std::string f = std::to_string(first);
  const std::string s = std::to_string(second);
  std::vector<std::string> said;
  said.push_back(without_trailing_blanks(quiz::right_ans[built.random.rand() % 3]));
  said.push_back(quiz::wrong_ans[built.random.rand() % 3]);
  // The verse's empty line would end the recital: it is left out, as a learner leaves it.
  std::string recited = verse_lines(first);
  recited.erase(recited.find("\n\n"), 1);
  const std::string input = "\n" + recited + "\n" + "\nverse " + s + ", UNDER a hill\nwhere grey wind goes\n" +
                            "the end of verse " + s + "\n\n";
  quiz::Answers answers;
  const std::string output = play(recital_test_for(records, 19, 2, 1), input, true, "UTF-8", &answers, true);
  const std::string expected =
      "TEST YOUR KNOWLEDGE OF THE TALVORINES\n\n1 out of 2\nAnswer " + f + "\n" + first_letters(first) +
      "(Q to quit)\n" + kPause + "\nYour recital (an empty line ends it): " + recited + "\n" + said[0] + "\n" +
      verse_lines(first) + "15 of 15 words, 100 %\n1 right out of 1\n\n2 out of 2\nAnswer " + s + "\n" +
      first_letters(second) + "(Q to quit)\n" + kPause + "\nYour recital (an empty line ends it): verse " + s +
      ", UNDER a hill\nwhere grey wind goes\nthe end of verse " + s + "\n\n" + said[1] + "\nVerse " + s +
      " under [wrong: the \xe2\x86\x92 a] hill\nwhere [missing: the] grey wind goes\n\n  the end of verse " + s +
      "\n13 of 15 words, 86 %\n1 right out of 2\n\nSTATISTICS\nYou answered 1 question(s) out of 2.\n"
      "This is a 50.0 score\nYou have a moderate understanding of the talvorines.\n\n"
      "REVIEW OF THE QUESTIONS YOU MISSED\n\nMissed 1 of 1: question 2 of 2\nAnswer " +
      s + "\nVerse " + s +
      " under [wrong: the \xe2\x86\x92 a] hill\nwhere [missing: the] grey wind goes\n\n  the end of verse " + s +
      "\nYour recital:\nverse " + s + ", UNDER a hill\nwhere grey wind goes\nthe end of verse " + s +
      "\n13 of 15 words, 86 %\nWords to work on: the\n\n" + kBanner;
  EXPECT_EQ(output, expected);
  ASSERT_EQ(answers.count, 2);
  EXPECT_TRUE(answers.answer[0].right);
  EXPECT_FALSE(answers.answer[1].right);
  EXPECT_EQ(answers.answer[1].recital.typed.size(), 3u);
}

// A record of five full lines of 60, each fifteen words "\x82t\x82" (\xc3\xa9t\xc3\xa9 in UTF-8).
verses::TALVO full_record(int i) {
  verses::TALVO r;
  std::string line;
  while (line.size() < sizeof r.text[0]) line += "\x82t\x82 ";
  for (auto& text : r.text) std::memcpy(text, line.data(), sizeof text);
  std::memset(r.verse, 0, sizeof r.verse);
  std::snprintf(r.verse, sizeof r.verse, "Full %d", i);
  return r;
}

// The lines a recital's words stand on do not count, so a learner may type the whole verse
// on one line: a line far longer than an answer's is read whole (here 450 bytes in UTF-8).
TEST(PlainRecital, AWholeVerseTypedOnOneLineIsJudgedWhole) {
  std::vector<verses::TALVO> records = records_of(4, full_record);
  std::string one_line;
  for (int word = 0; word < 75; ++word) one_line += "\xc3\xa9t\xc3\xa9 ";
  const std::string output = play(recital_test_for(records, 5, 1, 1), "\n" + one_line + "\n\n");
  EXPECT_EQ(count_of(output, "\n75 of 75 words, 100 %\n1 right out of 1\n"), 1) << output;
  EXPECT_EQ(count_of(output, "[missing: "), 0);
}

struct RecitalEnding {
  const char* name;
  const char* input;
  int recitals;  // recital prompts written
  int missing;   // "[missing: " written
  bool statistics;
};

void PrintTo(const RecitalEnding& e, std::ostream* os) { *os << e.name; }

class PlainRecitalInput : public testing::TestWithParam<RecitalEnding> {};

// Q at a pause quits; the end of the input ends a recital and, at the next pause, the quiz;
// a recital is at most a verse's five lines.
TEST_P(PlainRecitalInput, EndsWhereTheInputSays) {
  const RecitalEnding e = GetParam();
  std::vector<verses::TALVO> records = numbered_records(4);
  const std::string output = play(recital_test_for(records, 3, 2, 0), e.input);
  EXPECT_EQ(count_of(output, "Your recital (an empty line ends it): "), e.recitals);
  EXPECT_EQ(count_of(output, "[missing: "), e.missing);
  EXPECT_EQ(count_of(output, "STATISTICS"), e.statistics ? 1 : 0);
  EXPECT_EQ(count_of(output, "Read the verse, then strike a key to recite it..."),
            count_of(output, " out of 2\nAnswer "))
      << "the pause of level 0";
  EXPECT_TRUE(output.ends_with(std::string("\n\n") + kBanner)) << output;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, PlainRecitalInput,
    testing::Values(RecitalEnding{"q_at_the_first_pause", " q\n", 0, 0, false},
                    RecitalEnding{"end_of_input_at_the_prompt_is_an_empty_recital", "\n", 1, 15, false},
                    RecitalEnding{"an_empty_line_is_an_empty_recital_then_q", "\n\nQuit\n", 1, 15, false},
                    RecitalEnding{"a_line_of_blanks_ends_it", "\n \t \nq\n", 1, 15, false},
                    RecitalEnding{"five_lines_end_it_and_the_sixth_is_the_next_pause",
                                  "\nVerse\nunder\nthe\nhill\nwhere\nq\n", 1, 10, false},
                    RecitalEnding{"two_empty_recitals_to_the_statistics", "\n\n\n\n", 2, 30, true}),
    [](const testing::TestParamInfo<RecitalEnding>& info) { return std::string(info.param.name); });

}  // namespace
