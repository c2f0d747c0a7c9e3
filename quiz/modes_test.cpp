// SPDX-License-Identifier: MIT
// The question modes' tests: which records each mode asks, what it shows and offers, and
// when a verse file is too poor for it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/scripted.h"
#include "pc/scripted.h"
#include "quiz/quiz.h"
#include "quiz/recite.h"

namespace {

using quiz::Mode;

verses::TALVO record_of(const std::vector<std::string>& lines, const std::string& answer) {
  verses::TALVO r;
  std::memset(r.text, ' ', sizeof r.text);
  for (std::size_t k = 0; k < lines.size(); ++k) std::memcpy(r.text[k], lines[k].data(), lines[k].size());
  std::memset(r.verse, 0, sizeof r.verse);
  std::memcpy(r.verse, answer.data(), answer.size());
  return r;
}

// The sample verse file of the build.
std::vector<verses::TALVO> sample_records() {
  std::vector<verses::TALVO> records;
  std::FILE* f = std::fopen(TALV_SAMPLE_VERSES, "rb");
  if (f == nullptr) return records;
  verses::TALVO r;
  while (records.size() < quiz::kMaxRecords && std::fread(&r, sizeof r, 1, f) == 1) records.push_back(r);
  std::fclose(f);
  return records;
}

// Short verses: one line alone, lines apart with empty lines between and before them, a
// line that another verse has too, a verse of blanks, NULs and 255s, and an empty answer.
std::vector<verses::TALVO> short_records() {
  return {record_of({"One line alone"}, "Single"),
          record_of({"", "Second line", "", "Fourth line"}, "Gaps"),
          record_of({"Tide in", "Tide out"}, "Tides"),
          record_of({"Tide in", "", "", "", "Tide out"}, "Far tides"),
          record_of({"A", "B", "C"}, "Letters"),
          record_of({"   ", "Lone line"}, "Lone"),
          record_of({std::string(3, '\0'), std::string(2, '\xff'), "   "}, "Blank"),
          record_of({"X one", "X two", "", "", "X five"}, ""),
          record_of({"   leading blanks", "leading blanks"}, "Blanks")};
}

// Verses that share their answers, as a file of a few poets' verses by poet does: two
// answers that read alike but for case and punctuation, and one answer of three verses.
std::vector<verses::TALVO> shared_answer_records() {
  return {record_of({"Tyger Tyger, burning bright,", "In the forests of the night;"}, "Blake"),
          record_of({"Piping down the valleys wild,", "Piping songs of pleasant glee,"}, "blake."),
          record_of({"Little Lamb who made thee", "Dost thou know who made thee"}, "Blake"),
          record_of({"Season of mists and mellow fruitfulness,", "Close bosom-friend"}, "Keats"),
          record_of({"My heart aches, and a drowsy numbness pains", "My sense"}, "Keats"),
          record_of({"I met a traveller from an antique land,", "Who said"}, "Shelley"),
          record_of({"She walks in beauty, like the night", "Of cloudless climes"}, "Byron")};
}

struct Pool {
  const char* name;
  std::vector<verses::TALVO> (*records)();
};

void PrintTo(const Pool& p, std::ostream* os) { *os << p.name; }

const Pool kPools[] = {
    {"sample", sample_records}, {"short_verses", short_records}, {"shared_answers", shared_answer_records}};

class ModeTest : public testing::TestWithParam<Pool> {
 protected:
  void SetUp() override {
    console::scripted::install();
    records_ = GetParam().records();
    ASSERT_GE(records_.size(), 4u) << "no sample verse file at " << TALV_SAMPLE_VERSES;
  }

  // The record `p` points into, by number, or -1.
  int record_holding(const char* p) const {
    for (std::size_t i = 0; i < records_.size(); ++i) {
      const char* start = records_[i].text[0];
      if (p >= start && p < start + 300 && (p - start) % 60 == 0) return static_cast<int>(i);
    }
    return -1;
  }

  int count_askable(Mode mode) const {
    return static_cast<int>(std::count_if(records_.begin(), records_.end(),
                                          [&](const verses::TALVO& r) { return quiz::askable(mode, r); }));
  }

  std::vector<verses::TALVO> records_;
};

// The folded words of a line of text.
std::vector<std::string> words_in(const std::string& line) {
  std::vector<std::string> words;
  for (const quiz::recite::Word& w : quiz::recite::words_of({line})) words.push_back(w.folded);
  return words;
}

// Whether `choice` is `right` with its wording changed: two neighbouring words swapped, or
// one word replaced by another that `words` (every word of the verse file) holds.
bool changed_wording_of(const std::string& choice, const std::string& right, const std::set<std::string>& words) {
  const std::vector<std::string> a = words_in(choice);
  const std::vector<std::string> b = words_in(right);
  if (a.size() != b.size()) return false;
  std::vector<std::size_t> differ;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) differ.push_back(i);
  if (differ.size() == 1) return words.count(a[differ[0]]) == 1;
  return differ.size() == 2 && differ[1] == differ[0] + 1 && a[differ[0]] == b[differ[1]] &&
         a[differ[1]] == b[differ[0]];
}

// The lines shown are the verse's first `shown`, among them one that is not empty; the line
// after them is not empty and is the right choice, once among four different lines that
// are not empty. Of the three others one is the right line with its wording changed (where
// two of its neighbouring words read differently, always), and the others are lines of the
// verse (those after the right one before those shown) before lines of other verses. Over
// many seeds every line that can come next is asked for.
TEST_P(ModeTest, LinesShowTheFirstLinesAndOfferTheNextOnceAmongFour) {
  const int n = static_cast<int>(records_.size());
  const int askable = count_askable(Mode::lines);
  std::set<std::string> file_words;
  std::set<std::string> file_lines;
  for (const verses::TALVO& r : records_) {
    for (const auto& line : r.text) {
      file_lines.insert(quiz::line_text(line));
      for (const std::string& w : words_in(quiz::line_text(line))) file_words.insert(w);
    }
  }
  std::map<int, std::set<int>> nexts;  // by record, the lines asked for
  int changed_offered = 0;
  for (unsigned seed = 0; seed < 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    quiz::Records records(records_.data(), n);
    ASSERT_EQ(quiz::mode_question_count(records, Mode::lines, 20), std::min(askable, 20));
    quiz::Test test{};
    quiz::Random random(seed);
    quiz::generate_test(records, random, test, 20, Mode::lines);
    ASSERT_EQ(test.mode, Mode::lines);
    ASSERT_EQ(test.q_limit, std::min(askable, 20));
    std::set<int> asked;
    for (int q = 0; q < test.q_limit; ++q) {
      SCOPED_TRACE("question " + std::to_string(q));
      const quiz::UNIT& u = test.unit[q];
      const int rec = test.choice[q];
      const verses::TALVO& verse = records_[static_cast<std::size_t>(rec)];
      EXPECT_TRUE(asked.insert(rec).second) << "record " << rec << " asked twice";
      ASSERT_TRUE(quiz::askable(Mode::lines, verse));
      ASSERT_EQ(u.correct, &verse);
      ASSERT_GE(u.shown, 1);
      ASSERT_LE(u.shown, 4);
      EXPECT_EQ(u.next, verse.text[u.shown]);
      EXPECT_FALSE(quiz::is_empty_line(u.next));
      bool something_shown = false;
      for (int k = 0; k < u.shown; ++k) something_shown = something_shown || !quiz::is_empty_line(verse.text[k]);
      EXPECT_TRUE(something_shown) << "no line of the verse is shown";
      nexts[rec].insert(u.shown);

      const std::string right = quiz::line_text(u.next);
      std::set<std::string> after;   // the verse's other lines after the right one
      std::set<std::string> before;  // and those shown
      std::set<std::string> folded;  // every line of the verse as it reads
      for (int k = 0; k < 5; ++k) {
        const std::string text = quiz::line_text(verse.text[k]);
        folded.insert(quiz::fold(text));
        if (text.empty() || text == right) continue;
        (k > u.shown ? after : before).insert(text);
      }
      std::multiset<std::string> texts;
      int changed = 0;    // wordings of the right line changed
      int new_lines = 0;  // choices that are no line of the verse file
      int after_offered = 0;
      int before_offered = 0;
      int elsewhere = 0;  // choices that are not the verse's own lines
      for (int k = 0; k < 4; ++k) {
        const std::string& choice = u.line[k];
        EXPECT_FALSE(choice.empty()) << "choice " << k;
        EXPECT_LE(choice.size(), 60u) << "choice " << k;
        texts.insert(choice);
        if (choice == right) continue;
        if (after.count(choice) == 1) {
          ++after_offered;
          continue;
        }
        if (before.count(choice) == 1) {
          ++before_offered;
          continue;
        }
        ++elsewhere;
        if (file_lines.count(choice) == 0) ++new_lines;
        if (changed_wording_of(choice, right, file_words)) {
          EXPECT_EQ(folded.count(quiz::fold(choice)), 0u) << "'" << choice << "' reads as a line of the verse";
          ++changed;
        } else {
          EXPECT_EQ(file_lines.count(choice), 1u) << "choice " << k << " '" << choice << "' is no line of a verse";
        }
      }
      EXPECT_EQ(std::set<std::string>(texts.begin(), texts.end()).size(), 4u) << "a text stands twice";
      EXPECT_EQ(texts.count(right), 1u);
      EXPECT_LE(new_lines, 1);
      const std::vector<std::string> words = words_in(right);
      bool swappable = false;
      for (std::size_t i = 0; i + 1 < words.size(); ++i) swappable = swappable || words[i] != words[i + 1];
      if (swappable) {
        EXPECT_GE(changed, 1) << "'" << right << "' has no wording-changed choice";
      }
      changed_offered += changed;
      if (before_offered > 0) {
        EXPECT_EQ(after_offered, static_cast<int>(after.size())) << "a shown line first";
      }
      if (elsewhere > (changed > 0 ? 1 : 0)) {
        EXPECT_EQ(after_offered + before_offered, static_cast<int>(after.size() + before.size()))
            << "a line of another verse before one of this verse";
      }
      EXPECT_EQ(u.line[quiz::right_choice(u) - 'A'], right);
      EXPECT_EQ(quiz::choice_text(Mode::lines, u, quiz::right_choice(u)), right);
    }
  }
  EXPECT_GT(changed_offered, 0);
  for (int rec = 0; rec < n; ++rec) {
    std::set<int> possible;
    bool before = false;
    for (int k = 0; k < 5; ++k) {
      const bool filled = !quiz::is_empty_line(records_[static_cast<std::size_t>(rec)].text[k]);
      if (filled && before) possible.insert(k);
      before = before || filled;
    }
    if (quiz::askable(Mode::lines, records_[static_cast<std::size_t>(rec)])) {
      EXPECT_EQ(nexts[rec], possible) << "record " << rec << ": the lines that can come next";
    } else {
      EXPECT_EQ(nexts.count(rec), 0u) << "record " << rec << " has fewer than two lines";
    }
  }
}

// The four choices are verses by their first lines that are not empty: four different ones,
// the asked verse's once, at the right letter, and none of the others with an answer that
// reads as the asked one's; a verse without an answer is never asked.
TEST_P(ModeTest, ReverseOffersFourDifferentFirstLinesOneOfThemTheVerses) {
  const int n = static_cast<int>(records_.size());
  const int askable = count_askable(Mode::reverse);
  std::set<int> asked_ever;
  for (unsigned seed = 0; seed < 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    quiz::Records records(records_.data(), n);
    quiz::Test test{};
    quiz::Random random(seed);
    quiz::generate_test(records, random, test, 20, Mode::reverse);
    ASSERT_EQ(test.q_limit, std::min(askable, 20));
    for (int q = 0; q < test.q_limit; ++q) {
      SCOPED_TRACE("question " + std::to_string(q));
      const quiz::UNIT& u = test.unit[q];
      const verses::TALVO& verse = records_[static_cast<std::size_t>(test.choice[q])];
      ASSERT_EQ(u.correct, &verse);
      ASSERT_TRUE(quiz::askable(Mode::reverse, verse));
      asked_ever.insert(test.choice[q]);
      std::set<std::string> firsts;
      for (const char letter : {'A', 'B', 'C', 'D'}) {
        const verses::TALVO* r = quiz::chosen(u, letter);
        ASSERT_GE(r, records_.data());
        ASSERT_LT(r, records_.data() + n);
        const char* line = quiz::first_line(*r);
        ASSERT_NE(line, nullptr) << "a verse of blanks is offered";
        EXPECT_EQ(quiz::choice_text(Mode::reverse, u, letter), quiz::line_text(line));
        firsts.insert(quiz::line_text(line));
      }
      EXPECT_EQ(firsts.size(), 4u) << "a first line stands twice";
      EXPECT_EQ(quiz::chosen(u, quiz::right_choice(u)), u.correct);
      int own = 0;
      for (const char letter : {'A', 'B', 'C', 'D'}) own += quiz::chosen(u, letter) == u.correct ? 1 : 0;
      EXPECT_EQ(own, 1) << "the asked verse stands once";
      for (const char letter : {'A', 'B', 'C', 'D'}) {
        const verses::TALVO* r = quiz::chosen(u, letter);
        if (r == u.correct) continue;
        EXPECT_NE(quiz::fold(verses::answer_of(*r)), quiz::fold(verses::answer_of(verse)))
            << letter << " has the answer shown too";
      }
    }
  }
  EXPECT_EQ(static_cast<int>(asked_ever.size()), askable) << "every verse with an answer is asked some time";
}

// Typing asks what the choice of answers asks, in the same order.
TEST_P(ModeTest, TypeAsksTheRecordsTheChoiceAsks) {
  const int n = static_cast<int>(records_.size());
  for (unsigned seed = 0; seed < 20; ++seed) {
    quiz::Test choice{};
    quiz::Test typed{};
    quiz::Random for_choice(seed);
    quiz::generate_test(records_.data(), n, for_choice, choice);
    quiz::Records records(records_.data(), n);
    quiz::Random for_typing(seed);
    quiz::generate_test(records, for_typing, typed, 20, Mode::type);
    ASSERT_EQ(typed.q_limit, choice.q_limit);
    EXPECT_TRUE(std::equal(choice.choice, choice.choice + choice.q_limit, typed.choice)) << "seed " << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(Verses, ModeTest, testing::ValuesIn(kPools),
                         [](const testing::TestParamInfo<Pool>& info) { return std::string(info.param.name); });

struct TooFew {
  const char* name;
  Mode mode;
  std::vector<verses::TALVO> records;
  int questions;  // 0: no test
};

void PrintTo(const TooFew& t, std::ostream* os) { *os << t.name; }

class ModeTooFew : public testing::TestWithParam<TooFew> {};

TEST_P(ModeTooFew, CountsTheQuestionsOrRefuses) {
  console::scripted::install();
  TooFew t = GetParam();
  quiz::Records records(t.records.data(), static_cast<int>(t.records.size()));
  ASSERT_EQ(quiz::mode_question_count(records, t.mode, 20), t.questions);
  if (t.questions == 0) return;
  for (unsigned seed = 0; seed < 50; ++seed) {
    quiz::Test test{};
    quiz::Random random(seed);
    quiz::generate_test(records, random, test, 20, t.mode);
    EXPECT_EQ(test.q_limit, t.questions);
  }
}

std::vector<verses::TALVO> two_line_verses(const std::vector<std::pair<std::string, std::string>>& lines) {
  std::vector<verses::TALVO> records;
  for (const auto& [first, second] : lines) records.push_back(record_of({first, second}, first + " " + second));
  return records;
}

std::vector<verses::TALVO> with_single_lines(std::vector<verses::TALVO> records, int singles) {
  for (int i = 0; i < singles; ++i) records.push_back(record_of({"Single " + std::to_string(i)}, "S"));
  return records;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ModeTooFew,
    testing::Values(
        TooFew{"lines_three_verses_of_two_lines", Mode::lines,
               with_single_lines(two_line_verses({{"a", "b"}, {"c", "d"}, {"e", "f"}}), 10), 0},
        TooFew{"lines_four_verses_three_lines", Mode::lines,
               two_line_verses({{"la", "la"}, {"la", "li"}, {"li", "lo"}, {"lo", "la"}}), 0},
        TooFew{"lines_four_verses_four_lines", Mode::lines,
               two_line_verses({{"la", "li"}, {"li", "lo"}, {"lo", "lu"}, {"lu", "la"}}), 4},
        TooFew{"lines_single_lines_count_among_the_choices", Mode::lines,
               with_single_lines(two_line_verses({{"la", "la"}, {"la", "la"}, {"la", "la"}, {"la", "la"}}), 3), 4},
        TooFew{"reverse_three_first_lines", Mode::reverse,
               two_line_verses({{"la", "a"}, {"la", "b"}, {"li", "c"}, {"lo", "d"}, {"lo", "e"}}), 0},
        TooFew{"reverse_four_first_lines", Mode::reverse,
               two_line_verses({{"la", "a"}, {"la", "b"}, {"li", "c"}, {"lo", "d"}, {"lu", "e"}}), 5},
        TooFew{"reverse_three_with_an_answer",
               Mode::reverse,
               {record_of({"a"}, "A"), record_of({"b"}, "B"), record_of({"c"}, "C"), record_of({"d"}, "  ")},
               0},
        TooFew{"reverse_one_answer_for_every_verse",
               Mode::reverse,
               {record_of({"la"}, "Same"), record_of({"li"}, "Same"), record_of({"lo"}, "Same"),
                record_of({"lu"}, "Same"), record_of({"le"}, "Same")},
               5},
        TooFew{"type_three_records", Mode::type, two_line_verses({{"a", "b"}, {"c", "d"}, {"e", "f"}}), 0}),
    [](const testing::TestParamInfo<TooFew>& info) { return std::string(info.param.name); });

// From a file, only as many records are read as it takes to know that there are enough.
TEST(ModeWholeFile, ReadsOnlyWhatTheCountNeeds) {
  console::scripted::install();
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  for (int i = 0; i < 5000; ++i) {
    const verses::TALVO r = record_of({"Verse " + std::to_string(i), "goes on " + std::to_string(i)}, "V");
    ASSERT_EQ(std::fwrite(&r, sizeof r, 1, f), 1u);
  }
  std::fflush(f);
  quiz::Records records(f);
  EXPECT_EQ(quiz::mode_question_count(records, Mode::lines, 10), 10);
  EXPECT_LE(records.held(), 10u);
  quiz::Test test{};
  quiz::Random random(3);
  quiz::generate_test(records, random, test, 10, Mode::lines);
  EXPECT_EQ(test.q_limit, 10);
  EXPECT_GT(*std::max_element(test.choice, test.choice + 10), 100) << "drawn from the whole file";
  std::fclose(f);
}

// Records that the mode cannot ask, or cannot offer, are looked at but not held: a file of
// thousands of verses of one line and four of two holds only the records its test shows.
TEST(ModeWholeFile, HoldsOnlyTheRecordsTheTestShows) {
  console::scripted::install();
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  for (int i = 0; i < 3000; ++i) {
    const verses::TALVO r = i % 1000 == 999 || i == 1500 ? record_of({"Two " + std::to_string(i), "lines"}, "T")
                                                         : record_of({"Same line"}, "S");
    ASSERT_EQ(std::fwrite(&r, sizeof r, 1, f), 1u);
  }
  std::fflush(f);
  for (const Mode mode : {Mode::lines, Mode::reverse}) {
    quiz::Records records(f);
    const int questions = quiz::mode_question_count(records, mode, 4);
    ASSERT_EQ(questions, 4);
    EXPECT_EQ(records.held(), 0u);
    quiz::Test test{};
    quiz::Random random(8);
    quiz::generate_test(records, random, test, 4, mode);
    EXPECT_EQ(test.q_limit, 4);
    EXPECT_LE(records.held(), 4u * 4u) << "the asked records and their choices";
    EXPECT_FALSE(records.failed());
  }
  std::fclose(f);
}

// A lines answer is right by its line, a typed one by its text; a near miss counts right.
TEST(ModeAnswers, AreJudgedByTheModesOwnRightChoice) {
  console::scripted::install();
  std::vector<verses::TALVO> table = short_records();
  quiz::Records records(table.data(), static_cast<int>(table.size()));
  quiz::Test lines{};
  quiz::Random for_lines(11);
  quiz::generate_test(records, for_lines, lines, 2, Mode::lines);
  ASSERT_EQ(lines.q_limit, 2);
  quiz::Answers answers;
  const char right = quiz::right_choice(lines.unit[0]);
  EXPECT_TRUE(answers.record(lines.unit[0], right));
  EXPECT_FALSE(answers.record(lines.unit[1], quiz::right_choice(lines.unit[1]) == 'A' ? 'B' : 'A'));
  EXPECT_EQ(quiz::missed_questions(lines, answers), std::vector<int>{1});

  quiz::Test typed{};
  quiz::Random for_typing(11);
  quiz::generate_test(records, for_typing, typed, 3, Mode::type);
  quiz::Answers given;
  const std::string answer = verses::answer_of(*typed.unit[0].correct);
  EXPECT_EQ(given.record_typed(typed.unit[0], answer), quiz::Typed::right);
  EXPECT_EQ(given.record_typed(typed.unit[1], "no such answer at all"), quiz::Typed::wrong);
  EXPECT_EQ(given.answer[1].typed, "no such answer at all");
  EXPECT_EQ(quiz::missed_questions(typed, given), std::vector<int>{1});
}

}  // namespace
