// SPDX-License-Identifier: MIT
#include "quiz/quiz.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/scripted.h"
#include "pc/scripted.h"
#include "quiz/screen.h"

namespace {

// A record whose text and answer both carry its number.
verses::TALVO numbered_record(int i) {
  verses::TALVO r;
  std::memset(r.text, ' ', sizeof r.text);
  for (int line = 0; line < 5; ++line) {
    // Room for a full line of 60 characters and snprintf's terminating NUL.
    char buf[61];
    const int len = std::snprintf(buf, sizeof buf, "Verse %03d, line %d", i, line + 1);
    std::memcpy(r.text[line], buf, static_cast<std::size_t>(len));
  }
  // The zeros behind the answer's end matter: other tests build the same record again and compare
  // all its bytes with memcmp, so no byte of it may be left to chance.
  std::memset(r.verse, 0, sizeof r.verse);
  // Three digits are the least width, not the most: record 7 gives "Answer 007" and record 9999
  // "Answer 9999", so the answers stay different in the file of 10000 records too.
  std::snprintf(r.verse, sizeof r.verse, "Answer %03d", i);
  return r;
}

// Record i stands at index i, so a test can find the expected record from its number alone.
// Questions point into the vector's storage, so it must not grow or go away while a test built
// from it is in use.
std::vector<verses::TALVO> numbered_records(int n) {
  std::vector<verses::TALVO> records;
  for (int i = 0; i < n; ++i) records.push_back(numbered_record(i));
  return records;
}

// ---------------------------------------------------------------------------------------

struct Grade {
  int score;
  int q_limit;
  // The percentage as shown, without a percent sign: "57.1" for 4 of 7.
  const char* text;
  const char* message;
};

// The messages are spelled out here instead of being taken from the quiz, so that a change of
// their wording shows as a failure.
constexpr const char* kGreat = "Great Job you know the talvorines very well.";
constexpr const char* kModerate = "You have a moderate understanding of the talvorines.";
constexpr const char* kWork = "You need some work on the talvorines.";

// GoogleTest finds PrintTo by the parameter's type and uses it to print the case in its messages;
// without it a plain struct is shown as its bytes.
void PrintTo(const Grade& g, std::ostream* os) { *os << g.score << "/" << g.q_limit; }

class QuizGrade : public testing::TestWithParam<Grade> {};

TEST_P(QuizGrade, TextAndGrade) {
  const Grade g = GetParam();
  // The text and the message are both taken from this one float, so a case checks that they agree
  // at a limit: 18 of 20 must read "90.0" and still get the moderate message.
  const float final_score = quiz::percentage(g.score, g.q_limit);
  EXPECT_EQ(quiz::percentage_text(final_score), g.text);
  EXPECT_STREQ(quiz::grade_message(final_score), g.message);
}

TEST(QuizSummary, IsTheCountAndThePercentageInOneLine) {
  EXPECT_EQ(quiz::summary_line(14, 20), "talvquiz: 14 right out of 20 (70.0%)");
  EXPECT_EQ(quiz::summary_line(0, 3), "talvquiz: 0 right out of 3 (0.0%)");
  // 2 of 3 is 66.666..., so this case needs the last digit rounded; cutting it off would give
  // 66.6.
  EXPECT_EQ(quiz::summary_line(2, 3), "talvquiz: 2 right out of 3 (66.7%)");
  EXPECT_EQ(quiz::summary_line(100, 100), "talvquiz: 100 right out of 100 (100.0%)");
}

// 18 of 20 and 9 of 10 reach exactly 90 from different fractions, and 10 of 20 exactly 50. These
// are the two limits of the grades; the other results lie clearly on one side.
INSTANTIATE_TEST_SUITE_P(Results, QuizGrade,
                         testing::Values(Grade{0, 20, "0.0", kWork}, Grade{1, 20, "5.0", kWork},
                                         Grade{4, 7, "57.1", kModerate}, Grade{10, 20, "50.0", kModerate},
                                         Grade{17, 20, "85.0", kModerate}, Grade{18, 20, "90.0", kModerate},
                                         Grade{9, 10, "90.0", kModerate}, Grade{19, 20, "95.0", kGreat},
                                         Grade{20, 20, "100.0", kGreat}, Grade{3, 4, "75.0", kModerate}));

TEST(QuizPercentage, IsComputedInSinglePrecision) {
  // By the formula spelled out for 4 of 7 below, 18/20 is first a float just under 0.9; times
  // 100.0 it is about 89.9999976, and the conversion back to float rounds that to 90 exactly. The
  // limit of the grades depends on this rounding.
  EXPECT_EQ(quiz::percentage(18, 20), 90.0f);
  EXPECT_EQ(quiz::percentage(10, 20), 50.0f);
  // The order of the roundings is part of the expected value: the quotient is rounded to float,
  // the product with the double 100.0 is taken in double, and the cast rounds once more. EXPECT_EQ
  // allows no tolerance.
  EXPECT_EQ(quiz::percentage(4, 7), static_cast<float>(4.0f / 7.0f * 100.0));
}

// The C standard's example generator, 15 bits out: its first numbers for seed 1, which is
// also where an unseeded one starts; the whole range reached; a seed its numbers again.
TEST(QuizRandom, IsTheStandardsExampleGeneratorInFifteenBits) {
  const int first[] = {16838, 5758, 10113, 17515, 31051};
  quiz::Random seeded(1);
  quiz::Random unseeded;
  for (const int expected : first) {
    EXPECT_EQ(seeded.rand(), expected);
    EXPECT_EQ(unseeded.rand(), expected);
  }
  quiz::Random random(12345);
  std::vector<int> a;
  // The two start at the opposite ends of the range, so that the first number drawn already
  // replaces them or equals them.
  int low = quiz::Random::kRandMax;
  int high = 0;
  // With 32768 possible values, 100000 draws meet each about three times on average, enough for
  // both ends to turn up. The seed is fixed, so the outcome is the same on every run.
  for (int i = 0; i < 100000; ++i) {
    const int r = random.rand();
    low = std::min(low, r);
    high = std::max(high, r);
    if (i < 10) a.push_back(r);
  }
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, quiz::Random::kRandMax);
  // A second object, since the first has moved on by 100000 numbers; its first ten must equal the
  // ten kept above.
  quiz::Random again(12345);
  std::vector<int> b;
  for (int i = 0; i < 10; ++i) b.push_back(again.rand());
  EXPECT_EQ(a, b) << "the same seed gives the same numbers";
}

TEST(QuizGradeMessage, LimitsAreExclusiveExceptFiftyIsModerate) {
  // nextafter gives the neighbouring float, so this is the smallest value above 90 and the last
  // check has the largest one below 50. No float lies between them and their limits.
  EXPECT_STREQ(quiz::grade_message(std::nextafter(90.0f, 100.0f)), kGreat);
  EXPECT_STREQ(quiz::grade_message(90.0f), kModerate);
  EXPECT_STREQ(quiz::grade_message(50.0f), kModerate);
  EXPECT_STREQ(quiz::grade_message(std::nextafter(50.0f, 0.0f)), kWork);
}

// ---------------------------------------------------------------------------------------

struct UniqueCase {
  int count2;
  int gen_num2;
  int expected;
};

void PrintTo(const UniqueCase& c, std::ostream* os) { *os << c.gen_num2 << "_in_first_" << c.count2; }

class QuizUnique : public testing::TestWithParam<UniqueCase> {};

TEST_P(QuizUnique, LooksOnlyAtTheFirstCountEntries) {
  // The 3 stands twice, and 42 stands last, so that a count of 4 just misses it and a count of 5
  // just finds it.
  const int choice[5] = {7, 3, 9, 3, 42};
  const UniqueCase c = GetParam();
  EXPECT_EQ(quiz::unique(c.count2, c.gen_num2, choice), c.expected);
}

// A count of 0 or -1 leaves nothing to compare, so any number is unique. With a count of 1, 7 is
// found at index 0, while 3, at index 1, must not be seen.
INSTANTIATE_TEST_SUITE_P(Lists, QuizUnique,
                         testing::Values(UniqueCase{0, 7, 1}, UniqueCase{-1, 7, 1}, UniqueCase{1, 7, 0},
                                         UniqueCase{1, 3, 1}, UniqueCase{2, 3, 0}, UniqueCase{3, 9, 0},
                                         UniqueCase{4, 42, 1}, UniqueCase{5, 42, 0}, UniqueCase{5, 8, 1}));

// ---------------------------------------------------------------------------------------

class QuizGeneration : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    console::scripted::install();
  }
};

// The order is that of the letters, so an index of 0 to 3 in the result stands for A to D.
std::vector<const verses::TALVO*> slots(const quiz::UNIT& u) { return {u.A, u.B, u.C, u.D}; }

TEST_P(QuizGeneration, EveryQuestionHasItsOwnRecordAndThreeOthers) {
  const int n = GetParam();
  std::vector<verses::TALVO> records = numbered_records(n);
  const verses::TALVO* const first = records.data();
  const verses::TALVO* const last = first + n;
  // Collected over all the seeds and questions, since a single test of four questions need not put
  // the right answer under every letter.
  std::set<int> right_slots;

  for (unsigned seed = 0; seed < 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    quiz::Test test{};
    quiz::Random random(seed);
    quiz::generate_test(records.data(), n, random, test);
    // With 4 records the test has 4 questions, with 21 it has 20: the smaller of the record count
    // and the default length.
    ASSERT_EQ(test.q_limit, std::min(n, 20));

    std::set<int> asked;
    for (int q = 0; q < test.q_limit; ++q) {
      SCOPED_TRACE("question " + std::to_string(q));
      const quiz::UNIT& u = test.unit[q];
      // The record number is checked against the table's range before it is used as an index
      // below; ASSERT ends the test there instead of reading outside the vector.
      const int rec = test.choice[q];
      ASSERT_GE(rec, 0);
      ASSERT_LT(rec, n);
      // insert returns false in second when the number is already in the set, which means an
      // earlier question of this test asked it.
      EXPECT_TRUE(asked.insert(rec).second) << "record " << rec << " asked twice";
      // The question must point into the caller's table, not to a copy: both the record and its
      // text are compared by address.
      EXPECT_EQ(u.correct, &records[static_cast<std::size_t>(rec)]);
      EXPECT_EQ(u.line_1, records[static_cast<std::size_t>(rec)].text[0]);

      const std::vector<const verses::TALVO*> s = slots(u);
      for (const verses::TALVO* p : s) {
        ASSERT_GE(p, first);
        ASSERT_LT(p, last);
      }
      // Both checks are needed: the count proves that the right record is among the four, and the
      // set's size that the four are different records.
      EXPECT_EQ(std::count(s.begin(), s.end(), u.correct), 1);
      EXPECT_EQ(std::set<const verses::TALVO*>(s.begin(), s.end()).size(), 4u) << "an answer stands twice";
      right_slots.insert(static_cast<int>(std::find(s.begin(), s.end(), u.correct) - s.begin()));

      // With four records there is no choice of wrong answers: they must be exactly the three
      // records not asked, in any order.
      if (n == 4) {
        std::set<const verses::TALVO*> wrong(s.begin(), s.end());
        wrong.erase(u.correct);
        std::set<const verses::TALVO*> others;
        for (const verses::TALVO& r : records)
          if (&r != u.correct) others.insert(&r);
        EXPECT_EQ(wrong, others);
      }
    }
    // Here the test has as many questions as records and none is asked twice, so all the records
    // must have been asked.
    if (n < 20) {
      EXPECT_EQ(static_cast<int>(asked.size()), n) << "every record is asked once";
    }
  }
  EXPECT_EQ(right_slots.size(), 4u) << "the right answer reaches every letter";
}

TEST_P(QuizGeneration, ShowsTheProgressBar) {
  const int n = GetParam();
  std::vector<verses::TALVO> records = numbered_records(n);
  quiz::Test test{};
  quiz::screen::Progress progress;
  quiz::Random random(1234);
  // The progress object is what draws the screen that is read back below; the other overloads of
  // generate_test take it too, and it is null by default.
  quiz::generate_test(records.data(), n, random, test, quiz::kMaxQuestions, &progress);
  const int q_limit = test.q_limit;

  // The progress window starts at screen column 24, row 12 (from 0).
  EXPECT_EQ(pc::scripted::text_at(24, 11, 23), "      GENERATING TEST  ");
  // A PC text attribute holds the blink bit, three bits of background and four of foreground: 0xCE
  // is blink (0x80), red (0x40) and yellow (0x0E).
  EXPECT_EQ(pc::scripted::attr_at(30, 11), 0xCE);  // blinking yellow on red
  // The mask 0x70 keeps the background alone. Two opposite corners of the 80 by 25 screen stand
  // for the whole red backdrop.
  EXPECT_EQ(pc::scripted::attr_at(0, 0) & 0x70, 0x40);
  EXPECT_EQ(pc::scripted::attr_at(79, 24) & 0x70, 0x40);
  const std::string there_are = "   There are " + std::to_string(n) + " records";
  // One character more than the text is read, and it must be a blank; otherwise "100 records"
  // would also pass if something were left over behind it.
  EXPECT_EQ(pc::scripted::text_at(25, 13, static_cast<int>(there_are.size()) + 1), there_are + " ");
  // Questions are counted from 0 and the screen keeps the last one built, so a test of 4 questions
  // ends at "# 3" and one of 20 at "# 19".
  const std::string working = "   Now working on # " + std::to_string(q_limit - 1);
  EXPECT_EQ(pc::scripted::text_at(25, 15, static_cast<int>(working.size()) + 1), working + " ");
  EXPECT_EQ(pc::scripted::attr_at(25, 13), 0x4E);  // yellow on red
  EXPECT_EQ(pc::scripted::text_at(27, 17, 2), "0[");
  // Code 0xB2 is the dark shaded block of code page 437. These tests have at most 20 questions, so
  // the bar has one block for each; the longer bars are checked in QuizTestLength.
  EXPECT_EQ(pc::scripted::text_at(29, 17, q_limit), std::string(static_cast<std::size_t>(q_limit), '\xB2'));
  EXPECT_EQ(pc::scripted::text_at(29 + q_limit, 17, 4), "]100");
}

// 4 is the smallest table allowed and 100 the largest; 19, 20 and 21 lie around the default
// length, where the limit passes from the records to the questions.
INSTANTIATE_TEST_SUITE_P(RecordCounts, QuizGeneration, testing::Values(4, 5, 19, 20, 21, 100),
                         [](const testing::TestParamInfo<int>& info) {
                           // GoogleTest takes only letters, digits and underscores in a
                           // parameter's name, hence the underscore.
                           return std::to_string(info.param) + "_records";
                         });

// The length of a test asked for against the records there are: never more questions than
// records, since each record is asked at most once.
struct CountCase {
  int records;
  int questions;
  int expected;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.questions << "_of_" << c.records; }

class QuizQuestionCount : public testing::TestWithParam<CountCase> {};

TEST_P(QuizQuestionCount, IsTheCountAskedForUpToTheRecords) {
  const CountCase c = GetParam();
  EXPECT_EQ(quiz::question_count(c.records, c.questions), c.expected);
}

// question_count is not bound to the table's 100 records: with 150 the count asked for decides, up
// to the longest test of 100.
INSTANTIATE_TEST_SUITE_P(Sizes, QuizQuestionCount,
                         testing::Values(CountCase{4, 1, 1}, CountCase{4, 3, 3}, CountCase{4, 20, 4},
                                         CountCase{4, 100, 4}, CountCase{5, 1, 1}, CountCase{5, 5, 5},
                                         CountCase{5, 20, 5}, CountCase{5, 100, 5}, CountCase{19, 10, 10},
                                         CountCase{19, 20, 19}, CountCase{19, 100, 19}, CountCase{20, 19, 19},
                                         CountCase{20, 20, 20}, CountCase{20, 21, 20}, CountCase{20, 100, 20},
                                         CountCase{21, 20, 20}, CountCase{21, 21, 21}, CountCase{21, 100, 21},
                                         CountCase{150, 1, 1}, CountCase{150, 20, 20}, CountCase{150, 99, 99},
                                         CountCase{150, 100, 100}));

// A test of a chosen length from the table in memory: that many questions, each of its own
// record, and the progress bar inside its window however long the test.
struct LengthCase {
  int records;
  int questions;
  int q_limit;
  int bar;  // the blocks of the progress bar
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.questions << "_of_" << c.records; }

class QuizTestLength : public testing::TestWithParam<LengthCase> {
 protected:
  void SetUp() override {
    console::scripted::install();
  }
};

TEST_P(QuizTestLength, AsksTheCountAskedForOfDifferentRecords) {
  const LengthCase c = GetParam();
  std::vector<verses::TALVO> records = numbered_records(c.records);
  quiz::Test test{};
  quiz::screen::Progress progress;
  quiz::Random random(77);
  quiz::generate_test(records.data(), c.records, random, test, c.questions, &progress);
  ASSERT_EQ(test.q_limit, c.q_limit);
  // A set drops repeated numbers, so it has q_limit entries only when no record is asked twice.
  std::set<int> asked(test.choice, test.choice + test.q_limit);
  EXPECT_EQ(static_cast<int>(asked.size()), c.q_limit);
  for (int q = 0; q < test.q_limit; ++q) {
    const std::vector<const verses::TALVO*> s = slots(test.unit[q]);
    EXPECT_EQ(std::count(s.begin(), s.end(), test.unit[q].correct), 1);
    EXPECT_EQ(std::set<const verses::TALVO*>(s.begin(), s.end()).size(), 4u);
  }
  // The bar from column 29 of the screen, "]100" right after its last block.
  EXPECT_EQ(pc::scripted::text_at(27, 17, 2), "0[");
  // Up to 36 questions there is a block for each. From 37 on the bar stays at 36 blocks, so "]100"
  // stands at column 65 at the furthest and stays in the window.
  EXPECT_EQ(pc::scripted::text_at(29, 17, c.bar), std::string(static_cast<std::size_t>(c.bar), '\xB2'));
  EXPECT_EQ(pc::scripted::text_at(29 + c.bar, 17, 4), "]100");
}

// 36 and 37 questions are the two sides of the bar's limit. The last case asks for more questions
// than there are records, and the bar follows the 21 built, not the 100 asked for.
INSTANTIATE_TEST_SUITE_P(Lengths, QuizTestLength,
                         testing::Values(LengthCase{4, 1, 1, 1}, LengthCase{5, 3, 3, 3}, LengthCase{100, 36, 36, 36},
                                         LengthCase{100, 37, 37, 36}, LengthCase{100, 100, 100, 36},
                                         LengthCase{21, 100, 21, 21}));

// The answers the question loop records, and the missed questions taken from them.
TEST(QuizAnswers, RecordEachLetterAndTellTheMissedQuestions) {
  std::vector<verses::TALVO> records = numbered_records(6);
  quiz::Test test{};
  // The test is put together by hand, without a random generator, so that the letters of the right
  // answers are known.
  test.q_limit = 3;
  for (int q = 0; q < 3; ++q) {
    // The values follow the order of UNIT's members: text, right record, then A to D. The right
    // record is B in each question, record 3 is A, 4 is C and 5 is D; the remaining members take
    // their defaults.
    test.unit[q] = {records[static_cast<std::size_t>(q)].text[0],
                    &records[static_cast<std::size_t>(q)],
                    &records[3],
                    &records[static_cast<std::size_t>(q)],
                    &records[4],
                    &records[5]};
  }
  quiz::Answers answers;
  // The calls go in the order of the questions, because record appends: answer i is later held
  // against question i.
  EXPECT_TRUE(answers.record(test.unit[0], 'B'));
  EXPECT_FALSE(answers.record(test.unit[1], 'D'));
  EXPECT_FALSE(answers.record(test.unit[2], 'A'));
  ASSERT_EQ(answers.count, 3);
  EXPECT_EQ(answers.answer[0].letter, 'B');
  EXPECT_EQ(answers.answer[0].given, &records[0]);
  EXPECT_EQ(answers.answer[1].given, &records[5]);
  EXPECT_EQ(answers.answer[2].given, &records[3]);
  // The result holds question numbers from 0, not record numbers: question 0 was right, so 1 and 2
  // remain.
  EXPECT_EQ(quiz::missed_questions(test, answers), (std::vector<int>{1, 2}));
  EXPECT_EQ(quiz::chosen(test.unit[2], 'C'), &records[4]);
}

// ---------------------------------------------------------------------------------------
// Blank records (every line empty, the answer blanks or NUL alone, as a crash can leave a
// record of zero bytes) are never a question or a choice, in any mode, from the table or
// from the whole file, and are counted as left out.

// Ten numbered records with ten blank ones among them: all NUL, all blanks, and blanks
// with NUL in the answer, in turns.
std::vector<verses::TALVO> good_and_blank() {
  std::vector<verses::TALVO> records;
  for (int i = 0; i < 10; ++i) {
    verses::TALVO blank;
    // i % 3 picks the kind: NUL bytes for 0, 3, 6 and 9, blanks for the others, of which 2, 5 and
    // 8 get a NUL answer on the next line. Each blank record stands before its numbered one, so
    // the good ones have the odd indices.
    std::memset(&blank, i % 3 == 0 ? '\0' : ' ', sizeof blank);
    if (i % 3 == 2) std::memset(blank.verse, 0, sizeof blank.verse);
    records.push_back(blank);
    verses::TALVO good = numbered_record(i);
    // These two half-empty records decide the counts expected by mode: without a verse, record 0
    // cannot be asked in lines, reverse or recite; without an answer, record 1 cannot be asked in
    // reverse.
    if (i == 0) std::memset(good.text, ' ', sizeof good.text);  // an answer alone: not blank
    if (i == 1) std::memset(good.verse, 0, sizeof good.verse);  // a verse alone: not blank
    records.push_back(good);
  }
  return records;
}

TEST(QuizBlankRecords, AreNeverAQuestionOrAChoiceInAnyMode) {
  console::scripted::install();
  std::vector<verses::TALVO> records = good_and_blank();
  EXPECT_EQ(std::count_if(records.begin(), records.end(), quiz::is_blank), 10);
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(records.data(), sizeof(verses::TALVO), records.size(), f), records.size());
  // C requires a flush or a repositioning between writing a stream and reading from the same one,
  // and the records are read from it next.
  std::fflush(f);
  const struct {
    quiz::Mode mode;
    // All ten can be a choice or typed question, nine have a verse for lines and recite, and eight
    // have both verse and answer for reverse.
    int questions;  // from the ten that are not blank, the mode's own rules kept
  } modes[] = {{quiz::Mode::choice, 10}, {quiz::Mode::type, 10},   {quiz::Mode::lines, 9},
               {quiz::Mode::reverse, 8}, {quiz::Mode::recite, 9}};
  for (const bool whole_file : {false, true}) {
    for (const auto& [mode, questions] : modes) {
      for (unsigned seed = 0; seed < 200; ++seed) {
        SCOPED_TRACE((whole_file ? "from the file, mode " : "from the table, mode ") +
                     std::to_string(static_cast<int>(mode)) + ", seed " + std::to_string(seed));
        // Both sources are made anew for each seed, so that the records held and the blank ones
        // counted belong to this test alone.
        quiz::Records from_table(records.data(), static_cast<int>(records.size()));
        quiz::Records from_file(f);
        quiz::Records& drawn = whole_file ? from_file : from_table;
        quiz::Test test{};
        quiz::Random random(seed);
        quiz::generate_test(drawn, random, test, 20, mode);
        ASSERT_EQ(test.q_limit, questions);
        for (int q = 0; q < test.q_limit; ++q) {
          const quiz::UNIT& u = test.unit[q];
          ASSERT_FALSE(quiz::is_blank(*u.correct)) << "question " << q;
          if (mode == quiz::Mode::lines || mode == quiz::Mode::recite) continue;  // no records as choices
          for (const char letter : {'A', 'B', 'C', 'D'})
            ASSERT_FALSE(quiz::is_blank(*quiz::chosen(u, letter))) << "question " << q << ", choice " << letter;
        }
        if (!whole_file) {
          // From a table the count is complete whatever the test drew; from the file it grows with
          // the records read, so only an upper limit can be checked there.
          EXPECT_EQ(drawn.blank(), 10) << "every blank one of the table counts";
        } else {
          EXPECT_LE(drawn.blank(), 10) << "the blank ones read from the file";
        }
      }
    }
  }
  std::fclose(f);
}

TEST(QuizBlankRecords, CountForTooFewAsRecordsThatCannotBeAsked) {
  console::scripted::install();
  std::vector<verses::TALVO> records = good_and_blank();
  // Blank and numbered records alternate from index 0, so the first seven hold the blank ones at
  // 0, 2, 4 and 6.
  records.resize(7);  // four blank, three numbered: 0 (an answer alone), 1 (a verse alone), 2
  records.push_back(records[0]);  // a fifth blank
  quiz::Records table(records.data(), static_cast<int>(records.size()));
  EXPECT_EQ(quiz::mode_question_count(table, quiz::Mode::choice, 20), 0);
  EXPECT_EQ(table.blank(), 5);
  records.push_back(numbered_record(5));
  // A new object is needed: the first one holds the vector's old address and count, and the
  // push_back may have moved the storage. The four answers left, one of them empty, read
  // differently, so there are four questions.
  quiz::Records four(records.data(), static_cast<int>(records.size()));
  EXPECT_EQ(quiz::mode_question_count(four, quiz::Mode::choice, 20), 4);
}

// ---------------------------------------------------------------------------------------
// Tests drawn from every record of the file, read on demand.

// A temporary verse file of `n` numbered records.
std::FILE* file_of(int n) {
  std::FILE* f = std::tmpfile();
  for (int i = 0; i < n; ++i) {
    const verses::TALVO r = numbered_record(i);
    std::fwrite(&r, sizeof r, 1, f);
  }
  std::fflush(f);
  // The stream is returned open, and the caller closes it; closing a tmpfile also deletes it.
  return f;
}

class QuizWholeFile : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    console::scripted::install();
  }
};

// Each record a question asks or offers is read from the file when first needed: the
// questions show the file's own records, past the 100 the table in memory holds, and no
// more than 4 records per question are held.
TEST_P(QuizWholeFile, DrawsPastTheHundredthAndHoldsOnlyWhatTheTestNeeds) {
  const int n = GetParam();
  std::FILE* f = file_of(n);
  ASSERT_NE(f, nullptr);
  std::set<int> asked;
  int beyond_table = 0;
  for (unsigned seed = 0; seed < 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // One Records per seed: held() counts what is kept over the object's life, so a shared one
    // would add up the records of all 60 tests.
    quiz::Records records(f);
    ASSERT_EQ(records.count(), n);
    quiz::Test test{};
    quiz::Random random(seed);
    quiz::generate_test(records, random, test, 20);
    ASSERT_EQ(test.q_limit, 20);
    EXPECT_LE(records.held(), 4u * 20u);
    EXPECT_FALSE(records.failed());
    for (int q = 0; q < test.q_limit; ++q) {
      const int rec = test.choice[q];
      ASSERT_GE(rec, 0);
      ASSERT_LT(rec, n);
      asked.insert(rec);
      const quiz::UNIT& u = test.unit[q];
      const verses::TALVO expected = numbered_record(rec);
      // The pointer leads to memory of Records and cannot be compared with a table, so the record
      // is built again from its number and compared byte by byte.
      EXPECT_EQ(std::memcmp(u.correct, &expected, sizeof expected), 0) << "record " << rec;
      const std::vector<const verses::TALVO*> s = slots(u);
      EXPECT_EQ(std::count(s.begin(), s.end(), u.correct), 1);
      EXPECT_EQ(std::set<const verses::TALVO*>(s.begin(), s.end()).size(), 4u) << "an answer stands twice";
      std::set<std::string> texts;
      // Different addresses do not prove different records when they are read from a file; the
      // answers, which carry the record numbers, do.
      for (const verses::TALVO* p : s) texts.insert(verses::answer_of(*p));
      EXPECT_EQ(texts.size(), 4u) << "four different records of the file";
      if (rec >= quiz::kMaxRecords) ++beyond_table;
    }
  }
  std::fclose(f);
  EXPECT_GT(beyond_table, 0);
  // 60 tests of 20 questions ask 1200 records in all, enough to reach each of 150 but not each of
  // 10000, so the larger file is left out.
  if (n <= 150) {
    EXPECT_EQ(static_cast<int>(asked.size()), n) << "every record is asked in some test";
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, QuizWholeFile, testing::Values(150, 10000),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "_records";
                         });

// A file of a million records (sparse: a numbered record at every hundredth, blank ones
// between): questions reach past the generator's 32768, since two draws are taken together.
TEST(QuizWholeFileLarge, DrawsPastTheRandomGeneratorsRange) {
  console::scripted::install();
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  // The file is made long without writing it: the bytes not written read as zeros, which makes
  // blank records. The extra 100 bytes are a piece shorter than a record and must not raise the
  // count of 1000000.
  ASSERT_EQ(::ftruncate(::fileno(f), 1000000L * verses::kRecordSize + 100), 0);
  for (int i = 0; i < 10000; ++i) {
    const verses::TALVO r = numbered_record(i);
    // Numbered record i goes to position 100 * i, the last one to 999900. pwrite works on the
    // descriptor directly, past the stream's buffer, and leaves the file position alone.
    ASSERT_EQ(::pwrite(::fileno(f), &r, sizeof r, 100L * i * verses::kRecordSize), static_cast<ssize_t>(sizeof r));
  }
  quiz::Records records(f);
  EXPECT_EQ(records.count(), 1000000);
  quiz::Test test{};
  quiz::Random random(5);
  quiz::generate_test(records, random, test, 100);
  ASSERT_EQ(test.q_limit, 100);
  // One draw gives 32767 at most, so a larger record number shows that two draws were joined.
  EXPECT_GT(*std::max_element(test.choice, test.choice + 100), 32767);
  // 99 of 100 records are blank, so the building looks at many more than it uses; the limit of 4
  // for each of 100 questions holds only if those passed over are not kept.
  EXPECT_LE(records.held(), 400u);
  std::fclose(f);
}

// A record that can no longer be read (the file was cut after it was measured) comes back
// blank and is reported, never read from beyond the file.
TEST(QuizWholeFileLarge, ARecordThatCannotBeReadIsReported) {
  std::FILE* f = file_of(10);
  ASSERT_NE(f, nullptr);
  quiz::Records records(f);
  // The cut comes after the Records was made, so its count is still 10 while the file now ends
  // behind record 4.
  ASSERT_EQ(::ftruncate(::fileno(f), 5 * verses::kRecordSize), 0);
  // The last record left in the file is read first, to show that failed() stays false until a read
  // really fails.
  EXPECT_EQ(verses::answer_of(*records.record(4)), "Answer 004");
  EXPECT_FALSE(records.failed());
  const verses::TALVO* cut = records.record(7);
  EXPECT_TRUE(records.failed());
  EXPECT_EQ(verses::answer_of(*cut), "");
  EXPECT_EQ(records.record(7), cut) << "the same record keeps its address";
  std::fclose(f);
}

// The questions asked in a given order: each of the given records, in that order.
TEST(QuizGivenRecords, AsksTheGivenRecordsInOrder) {
  console::scripted::install();
  std::vector<verses::TALVO> table = numbered_records(30);
  quiz::Records records(table.data(), 30);
  const std::vector<int> asked = {29, 3, 17};
  quiz::Test test{};
  quiz::Random random(9);
  quiz::generate_test(records, random, test, asked);
  ASSERT_EQ(test.q_limit, 3);
  for (int q = 0; q < 3; ++q) {
    EXPECT_EQ(test.choice[q], asked[static_cast<std::size_t>(q)]);
    // The table's own record is expected, by address, so the given numbers are used as indices
    // without any reordering.
    EXPECT_EQ(test.unit[q].correct, &table[static_cast<std::size_t>(asked[static_cast<std::size_t>(q)])]);
  }
}

// The value of --questions: whole numbers of 1 to 100 in digits alone.
TEST(QuizQuestionsOption, TakesOneToAHundredInDigitsOnly) {
  // Leading zeros are allowed, signs, blanks and fractions are not. The last number has 20 digits
  // and is too large for 64 bits: it must give 0, not whatever an overflow would leave.
  const std::vector<std::pair<const char*, int>> cases = {{"1", 1},
                                                          {"3", 3},
                                                          {"20", 20},
                                                          {"100", 100},
                                                          {"007", 7},
                                                          {"0", 0},
                                                          {"101", 0},
                                                          {"1000", 0},
                                                          {"", 0},
                                                          {"-1", 0},
                                                          {"+5", 0},
                                                          {" 5", 0},
                                                          {"5 ", 0},
                                                          {"5x", 0},
                                                          {"x", 0},
                                                          {"2.5", 0},
                                                          {"99999999999999999999", 0}};
  for (const auto& [text, value] : cases) EXPECT_EQ(quiz::questions_option(text), value) << "'" << text << "'";
}

// The keys of the review: on, back and end, in the PC's key codes.
TEST(QuizReviewKeys, OnBackAndEnd) {
  using quiz::screen::ReviewMove;
  const int scan = console::kScanKey;
  // Keys without a character are their scan code plus kScanKey: 81 and 73 are Page Down and Page
  // Up, 77 and 75 right and left, 80 and 72 down and up, 59 is F1. The last two cases carry the
  // numbers of Escape and the space bar as scan codes, and must not be taken for those keys.
  const std::vector<std::pair<int, ReviewMove>> cases = {
      {' ', ReviewMove::next},       {13, ReviewMove::next},        {'n', ReviewMove::next},
      {'N', ReviewMove::next},       {scan + 81, ReviewMove::next}, {scan + 77, ReviewMove::next},
      {scan + 80, ReviewMove::next}, {8, ReviewMove::back},         {'b', ReviewMove::back},
      {'P', ReviewMove::back},       {scan + 73, ReviewMove::back}, {scan + 75, ReviewMove::back},
      {scan + 72, ReviewMove::back}, {27, ReviewMove::end},         {'q', ReviewMove::end},
      {'Q', ReviewMove::end},        {'a', ReviewMove::none},       {'Z', ReviewMove::none},
      {scan + 59, ReviewMove::none}, {scan + 27, ReviewMove::none}, {scan + ' ', ReviewMove::none}};
  for (const auto& [key, move] : cases) EXPECT_EQ(quiz::screen::review_move(key), move) << "key " << key;
}

// The answer texts that the four choices of a question show.
std::vector<std::string> choice_texts(const quiz::UNIT& u) {
  std::vector<std::string> texts;
  for (const char letter : {'A', 'B', 'C', 'D'}) texts.push_back(quiz::choice_text(quiz::Mode::choice, u, letter));
  return texts;
}

// Stanzas of one poem share its title: eight records with two answer texts among twelve.
// The four choices always read differently, and no record with the asked one's answer is a
// wrong choice, so a choice of the right text is the right choice; the right answer
// reaches every letter and every other text is a wrong choice somewhere.
TEST(QuizChoices, FourDifferentTextsWhereRecordsShareThem) {
  console::scripted::install();
  std::vector<verses::TALVO> records = numbered_records(12);
  // Records 0, 2, 4 and 6 become "Ode", 1, 3, 5 and 7 "Elegy", and 8 to 11 keep their own answers:
  // six different texts in twelve records.
  for (int i = 0; i < 8; ++i) std::snprintf(records[i].verse, sizeof records[i].verse, i % 2 == 0 ? "Ode" : "Elegy");
  std::set<std::string> wrong_texts;
  std::set<char> right_letters;
  for (unsigned seed = 0; seed < 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    quiz::Test test{};
    quiz::Random random(seed);
    quiz::generate_test(records.data(), 12, random, test);
    // Shared answers do not shorten the test: every record is asked, and only the choice of wrong
    // answers takes the texts into account.
    ASSERT_EQ(test.q_limit, 12);
    for (int q = 0; q < test.q_limit; ++q) {
      const quiz::UNIT& u = test.unit[q];
      const std::vector<std::string> texts = choice_texts(u);
      EXPECT_EQ(std::set<std::string>(texts.begin(), texts.end()).size(), 4u) << "a text stands twice";
      const char right = quiz::right_choice(u);
      EXPECT_EQ(quiz::chosen(u, right), u.correct);
      right_letters.insert(right);
      for (const char letter : {'A', 'B', 'C', 'D'}) {
        if (letter == right) continue;
        // The texts are compared, not the addresses: another "Ode" would be a different record and
        // yet a second right answer to the reader.
        EXPECT_NE(verses::answer_of(*quiz::chosen(u, letter)), verses::answer_of(*u.correct));
        wrong_texts.insert(quiz::choice_text(quiz::Mode::choice, u, letter));
      }
    }
  }
  EXPECT_EQ(right_letters.size(), 4u);
  EXPECT_EQ(wrong_texts.size(), 6u) << "every answer text is a wrong choice somewhere";
}

// A file with fewer than four answers that read differently gives no test of choices, and
// says so as for too few records; the typed answers, whose choices are never shown, are
// asked all the same. Blanks at the end of an answer show nothing, and do not tell it apart.
TEST(QuizChoices, FewerThanFourDifferentAnswersAreRefused) {
  console::scripted::install();
  // questions is the length expected without a mode. Four different texts in five records give 5,
  // since each record is asked; "Ode " reads as "Ode", which leaves three texts and gives 0.
  const struct {
    const char* name;
    std::vector<const char*> answers;
    int questions;
  } cases[] = {
      {"three texts", {"Ode", "Elegy", "Ode", "Psalm", "Elegy", "Ode", "Psalm", "Ode"}, 0},
      {"a blank at the end", {"Ode", "Elegy", "Psalm", "Ode "}, 0},
      {"four texts", {"Ode", "Elegy", "Ode", "Psalm", "Sonnet"}, 5},
      {"case tells them apart", {"Ode", "ODE", "ode", "oDe"}, 4},
  };
  for (const auto& c : cases) {
    std::vector<verses::TALVO> records = numbered_records(static_cast<int>(c.answers.size()));
    for (std::size_t i = 0; i < records.size(); ++i) {
      // The field is cleared first because the copy brings no NUL of its own; otherwise the end of
      // the old "Answer 000" would stay behind "Ode".
      std::memset(records[i].verse, 0, sizeof records[i].verse);
      std::memcpy(records[i].verse, c.answers[i], std::strlen(c.answers[i]));
    }
    quiz::Records table(records.data(), static_cast<int>(records.size()));
    EXPECT_EQ(quiz::mode_question_count(table, quiz::Mode::choice, 20), c.questions) << c.name;
    // Typed answers need four records that are not blank but not four different texts, so here
    // each case gives a question for every record.
    EXPECT_EQ(quiz::mode_question_count(table, quiz::Mode::type, 20), static_cast<int>(records.size())) << c.name;
    quiz::Test typed{};
    quiz::Random random(1);
    quiz::generate_test(table, random, typed, 20, quiz::Mode::type);
    EXPECT_EQ(typed.q_limit, static_cast<int>(records.size())) << c.name;
    if (c.questions == 0) {
      EXPECT_EQ(quiz::too_few_message(quiz::Mode::choice, "TALVO.TXT", table),
                "You must have at least 4 different answers in TALVO.TXT")
          << c.name;
    }
  }
  // Too few records that can be asked, blank ones aside, is too few records.
  std::vector<verses::TALVO> records = numbered_records(6);
  // Zero bytes make the first three records blank, so three of the six can be asked. The refusal
  // then names the records, although the file holds more than four.
  for (int i = 0; i < 3; ++i) std::memset(&records[static_cast<std::size_t>(i)], 0, sizeof(verses::TALVO));
  quiz::Records three(records.data(), 6);
  EXPECT_EQ(quiz::mode_question_count(three, quiz::Mode::choice, 20), 0);
  EXPECT_EQ(quiz::too_few_message(quiz::Mode::choice, "TALVO.TXT", three),
            "You must have at least 4 records in TALVO.TXT");
  EXPECT_EQ(quiz::too_few_message(quiz::Mode::type, "TALVO.TXT", three),
            "You must have at least 4 records in TALVO.TXT");
}

// ---------------------------------------------------------------------------------------

struct LoadCase {
  const char* name;
  int records;
  int extra_bytes;
  int loaded;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class QuizLoader : public testing::TestWithParam<LoadCase> {};

TEST_P(QuizLoader, LoadsWholeRecordsUpToTheTable) {
  const LoadCase c = GetParam();
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  for (int i = 0; i < c.records; ++i) {
    const verses::TALVO r = numbered_record(i);
    ASSERT_EQ(std::fwrite(&r, sizeof r, 1, f), 1u);
  }
  for (int i = 0; i < c.extra_bytes; ++i) std::fputc('x', f);
  // load_records starts at the file's current position, which is the end after the writing;
  // without this it would find no record.
  std::rewind(f);

  // One record more than load_records may fill, all set to 0x5A, so that a write past the limit
  // shows in the last one.
  std::vector<verses::TALVO> table(quiz::kMaxRecords + 1);
  std::memset(table.data(), 0x5A, table.size() * sizeof(verses::TALVO));
  EXPECT_EQ(quiz::load_records(f, table.data()), c.loaded);
  std::fclose(f);

  for (int i = 0; i < c.loaded; ++i) {
    const verses::TALVO expected = numbered_record(i);
    EXPECT_EQ(std::memcmp(&table[static_cast<std::size_t>(i)], &expected, sizeof expected), 0) << "record " << i;
  }
  const verses::TALVO& beyond = table[quiz::kMaxRecords];
  // 300 characters are the record's whole text, 5 lines of 60; each must still hold the pattern,
  // also when the file has 150 records.
  EXPECT_TRUE(std::all_of(beyond.text[0], beyond.text[0] + 300, [](char ch) { return ch == 0x5A; }))
      << "nothing is written past the table";
}

// The piece of 100 bytes is shorter than a record, whose text alone takes 300, so it must not
// count as a fifth. 100 and 150 records test the table exactly full and a file that goes on after
// it.
INSTANTIATE_TEST_SUITE_P(Files, QuizLoader,
                         testing::Values(LoadCase{"empty", 0, 0, 0}, LoadCase{"three", 3, 0, 3},
                                         LoadCase{"four_and_a_piece", 4, 100, 4}, LoadCase{"exactly_100", 100, 0, 100},
                                         LoadCase{"more_than_the_table", 150, 0, 100}),
                         [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

}  // namespace
