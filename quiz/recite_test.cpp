// SPDX-License-Identifier: MIT
// Reciting: the word alignment of a recital against its verse, its tally, grade and level
// move, the marks in text, and the cues of each level.

#include "quiz/recite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

using quiz::recite::Mark;

// Builds a record whose text is the given lines, each at the start of its own row and padded with
// blanks. The rows are 60 characters and there are five of them, and nothing here checks that, so
// a case must keep to both limits; a line of exactly 60 fills its row with no blank and no
// terminator after it.
verses::TALVO record_of(const std::vector<std::string>& lines) {
  verses::TALVO r;
  // The blanks must go in before the lines are copied, since the copy writes just a line's own
  // characters and leaves the rest of the row as it was.
  std::memset(r.text, ' ', sizeof r.text);
  // Copying by size rather than up to a terminator lets a case put zero bytes into the text, as
  // the last check of RecitalWords does.
  for (std::size_t k = 0; k < lines.size(); ++k) std::memcpy(r.text[k], lines[k].data(), lines[k].size());
  std::memset(r.verse, 0, sizeof r.verse);
  return r;
}

// The marks of an alignment in one letter each: = right, w wrong, - missing, + extra.
std::string marks_of(const std::vector<quiz::recite::Step>& steps) {
  // One letter a step, in step order, so the string's length is the number of steps: a verse of 14
  // words with one extra typed word gives 15 letters.
  std::string marks;
  for (const auto& step : steps) {
    switch (step.mark) {
      case Mark::right: marks += '='; break;
      case Mark::wrong: marks += 'w'; break;
      case Mark::missing: marks += '-'; break;
      case Mark::extra: marks += '+'; break;
    }
  }
  return marks;
}

// 14 words, 6 on the first line and 8 on the second; counted from 0, "o'er" is word 10 and "vales"
// word 11. The apostrophe inside a word and the comma after the last one let the same verse test
// folding, hiding and the writing of marks around punctuation.
const std::vector<std::string> kWandered = {"I wandered lonely as a cloud",
                                            "That floats on high o'er vales and hills,"};

// One recital and what judging it must give, seen three ways: the steps, the tally as a sentence
// and the verse with its marks written in.
struct Alignment {
  // Becomes part of the test's name, so it must be unique within the suite and hold nothing but
  // letters, digits and underscores, as GoogleTest demands of parameter names.
  const char* name;
  std::vector<std::string> verse;
  std::vector<std::string> typed;
  std::string marks;  // in the verse's reading order, as marks_of writes them
  // The percentage is rounded down and extra words enlarge what it is taken of: 13 right of 14 is
  // 92.8 and shows as 92, while 14 right with 2 extra is 14 of 16, 87.5, and shows as 87.
  std::string share;
  // Punctuation stays outside the brackets, as in "[missing: Tyger], ", and line breaks follow the
  // verse even where the words were typed on other lines.
  std::vector<std::string> plain;  // marked_lines
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type; a failing case is then reported by its name.
void PrintTo(const Alignment& a, std::ostream* os) { *os << a.name; }

class RecitalAlignment : public testing::TestWithParam<Alignment> {};

// Each step names a verse word and a typed word that exist and, for right, fold alike; every
// verse word and every typed word stands in exactly one step, in order.
TEST_P(RecitalAlignment, MarksEachWordAndWritesTheMarksIn) {
  const Alignment& a = GetParam();
  // The level is the same for every case because none of the checks below looks at it.
  const quiz::recite::Recital r = quiz::recite::judge(record_of(a.verse), a.typed, 1);
  EXPECT_EQ(marks_of(r.steps), a.marks);
  EXPECT_EQ(quiz::recite::share_text(r.tally), a.share);
  EXPECT_EQ(quiz::recite::marked_lines(r), a.plain);
  // The two counters hold the next verse word and the next typed word due. In "two_words_swapped"
  // the 15 steps move each of them 14 times: the missing "wandered" moves the verse counter alone,
  // the extra one the typed counter alone.
  int next_verse = 0;
  int next_typed = 0;
  for (const auto& step : r.steps) {
    // An extra word carries -1 here and must not use up a verse word; the typed side below does
    // the same for a missing one.
    if (step.verse >= 0) {
      EXPECT_EQ(step.verse, next_verse++);
    }
    if (step.typed >= 0) {
      EXPECT_EQ(step.typed, next_typed++);
    }
    if (step.mark == Mark::right) {
      EXPECT_EQ(r.verse_words[static_cast<std::size_t>(step.verse)].folded,
                r.typed_words[static_cast<std::size_t>(step.typed)].folded);
    }
    // A wrong pair that folded alike would really be a right one, so this catches a mark that
    // disagrees with the comparison by fold.
    if (step.mark == Mark::wrong) {
      EXPECT_NE(r.verse_words[static_cast<std::size_t>(step.verse)].folded,
                r.typed_words[static_cast<std::size_t>(step.typed)].folded);
    }
  }
  // The loop cannot notice steps left off at the end; these totals do. For an empty recital the
  // typed counter stays at 0, which is also the number of typed words.
  EXPECT_EQ(next_verse, static_cast<int>(r.verse_words.size()));
  EXPECT_EQ(next_typed, static_cast<int>(r.typed_words.size()));
}

// 0x82 is é in code page 437, 0x1A its arrow.
INSTANTIATE_TEST_SUITE_P(
    Recitals, RecitalAlignment,
    testing::Values(
        Alignment{"identical", kWandered, kWandered, "==============", "14 of 14 words, 100 %", kWandered},
        Alignment{"identical_on_other_lines",
                  kWandered,
                  {"I wandered lonely", "as a cloud That floats on", "high o'er vales and hills"},
                  "==============",
                  "14 of 14 words, 100 %",
                  kWandered},
        Alignment{"one_word_wrong",
                  kWandered,
                  {"I wandered lonely as a cloud", "That floats on high o'er hills and hills,"},
                  "===========w==",
                  "13 of 14 words, 92 %",
                  {"I wandered lonely as a cloud", "That floats on high o'er [wrong: vales \x1a hills] and hills,"}},
        Alignment{"one_word_missing",
                  kWandered,
                  {"I wandered lonely as a cloud", "That floats on high vales and hills,"},
                  "==========-===",
                  "13 of 14 words, 92 %",
                  {"I wandered lonely as a cloud", "That floats on high [missing: o'er] vales and hills,"}},
        Alignment{"one_word_extra",
                  kWandered,
                  {"I wandered lonely as a white cloud", "That floats on high o'er vales and hills,"},
                  "=====+=========",
                  "14 of 14 words and 1 extra, 93 %",
                  {"I wandered lonely as a [extra: white] cloud", "That floats on high o'er vales and hills,"}},
        Alignment{
            "extra_words_at_the_end",
            kWandered,
            {"I wandered lonely as a cloud", "That floats on high o'er vales and hills, and more"},
            "==============++",
            "14 of 14 words and 2 extra, 87 %",
            {"I wandered lonely as a cloud", "That floats on high o'er vales and hills, [extra: and] [extra: more]"}},
        Alignment{
            "two_words_swapped",
            kWandered,
            {"I lonely wandered as a cloud", "That floats on high o'er vales and hills,"},
            "=-=+===========",
            "13 of 14 words and 1 extra, 86 %",
            {"I [missing: wandered] lonely [extra: wandered] as a cloud", "That floats on high o'er vales and hills,"}},
        Alignment{"case_accents_and_punctuation_folded",
                  {"Caf\x82, cr\x8Ame; don't -- stop!"},
                  {"CAFE creme dont stop"},
                  "====",
                  "4 of 4 words, 100 %",
                  {"Caf\x82, cr\x8Ame; don't -- stop!"}},
        Alignment{"hyphens_part_words",
                  {"Close bosom-friend of the maturing sun"},
                  {"close bosom friend of the maturing sun"},
                  "=======",
                  "7 of 7 words, 100 %",
                  {"Close bosom-friend of the maturing sun"}},
        Alignment{"an_empty_recital",
                  {"Tyger Tyger, burning bright,"},
                  {},
                  "----",
                  "0 of 4 words, 0 %",
                  {"[missing: Tyger] [missing: Tyger], [missing: burning] [missing: bright],"}},
        Alignment{"a_recital_of_blank_lines",
                  {"Tyger Tyger, burning bright,"},
                  {"", "   ", "-- !"},
                  "----",
                  "0 of 4 words, 0 %",
                  {"[missing: Tyger] [missing: Tyger], [missing: burning] [missing: bright],"}},
        Alignment{"a_recital_of_another_verse",
                  {"Tyger Tyger, burning bright,"},
                  {"Full fathom five thy father lies"},
                  "wwww++",
                  "0 of 4 words and 2 extra, 0 %",
                  {"[wrong: Tyger \x1a Full] [wrong: Tyger \x1a fathom], [wrong: burning \x1a five] "
                   "[wrong: bright \x1a thy], [extra: father] [extra: lies]"}},
        Alignment{"a_word_left_out_of_a_repeat",
                  {"Tyger Tyger, burning bright,"},
                  {"Tyger burning bright"},
                  "=-==",
                  "3 of 4 words, 75 %",
                  {"Tyger [missing: Tyger], burning bright,"}}),
    [](const testing::TestParamInfo<Alignment>& info) { return std::string(info.param.name); });

// One tally and cue level with both results drawn from them. Level, grade and next level are all
// plain ints filled by position, so two of them swapped in a case would still compile.
struct Graded {
  const char* name;
  // Whether everything was right is a separate question from the percentage: 20 right of 20 with 1
  // extra is 95 percent, yet it earns grade 2 at level 2 and does not move the level up.
  quiz::recite::Tally tally;
  int level;
  int grade;
  int next_level;
};

void PrintTo(const Graded& g, std::ostream* os) { *os << g.name; }

class RecitalGrade : public testing::TestWithParam<Graded> {};

TEST_P(RecitalGrade, FollowsTheShareRightAndTheLevel) {
  const Graded& g = GetParam();
  EXPECT_EQ(quiz::recite::grade(g.tally, g.level), g.grade);
  // The move is held at both ends: a perfect recital at level 3 stays at 3, and one with nothing
  // right at level 0 stays at 0. Between them, 17 of 20 is 85 percent, below the bar, and takes
  // level 1 down to 0.
  EXPECT_EQ(quiz::recite::level_after(g.level, g.tally), g.next_level);
}

// Tallies as {words, right, wrong, missing, extra}.
INSTANTIATE_TEST_SUITE_P(
    Tallies, RecitalGrade,
    testing::Values(Graded{"all_right_from_the_whole_verse", {10, 10, 0, 0, 0}, 0, 2, 1},
                    Graded{"all_right_from_first_letters", {10, 10, 0, 0, 0}, 1, 2, 2},
                    Graded{"all_right_with_half_hidden", {10, 10, 0, 0, 0}, 2, 3, 3},
                    Graded{"all_right_from_the_line_count_stays_at_the_top", {10, 10, 0, 0, 0}, 3, 3, 3},
                    Graded{"just_at_the_bar", {10, 9, 1, 0, 0}, 3, 2, 3},
                    Graded{"all_words_but_one_extra_is_not_all_right", {20, 20, 0, 0, 1}, 2, 2, 2},
                    Graded{"extra_words_below_the_bar", {9, 9, 0, 0, 2}, 2, 1, 1},
                    Graded{"just_below_the_bar", {20, 17, 2, 1, 0}, 1, 1, 0},
                    Graded{"nothing_right_at_the_bottom_stays_there", {5, 0, 0, 5, 0}, 0, 1, 0}),
    [](const testing::TestParamInfo<Graded>& info) { return std::string(info.param.name); });

struct Cue {
  const char* name;
  std::vector<std::string> verse;
  int level;
  // Weak words use up places in the half to be hidden and do not add to it. With "vales", "O'ER"
  // and "I" given for the 14 words of kWandered, 7 are still hidden: those three, then "wandered",
  // "as", "cloud" and "floats", which leaves "high" and "hills" in sight.
  std::vector<std::string> weak;
  std::vector<std::string> shown;  // the cue's lines, trailing blanks dropped
};

void PrintTo(const Cue& c, std::ostream* os) { *os << c.name; }

class RecitalCue : public testing::TestWithParam<Cue> {};

TEST_P(RecitalCue, ShowsWhatItsLevelShows) {
  const Cue& c = GetParam();
  const verses::TALVO r = record_of(c.verse);
  const std::string cue = quiz::recite::cue(r, c.level, c.weak);
  // Fatal on purpose: the code below cuts at fixed offsets and indexes the cue and the text side
  // by side, which needs the full 5 times 60 characters.
  ASSERT_EQ(cue.size(), 300u);
  std::vector<std::string> shown;
  for (int k = 0; k < 5; ++k) {
    // The cue has no line breaks; row k starts at character 60 k.
    std::string line = cue.substr(static_cast<std::size_t>(k) * 60, 60);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    shown.push_back(line);
  }
  while (!shown.empty() && shown.back().empty()) shown.pop_back();
  EXPECT_EQ(shown, c.shown);
  // Level 0 has been compared with the verse already, and level 3 shows a sentence of its own, so
  // comparing by position makes sense just for the two levels that hide letters.
  if (c.level == 1 || c.level == 2) {
    // Reads the five rows as one run of 300 characters, so that index i means the same place in
    // the verse and in the cue.
    const std::string text(r.text[0], 300);
    for (std::size_t i = 0; i < cue.size(); ++i) {
      // Hiding must replace characters in place: a shifted word, a lost apostrophe (the "o'er"
      // that becomes "o'__") or a changed blank shows up here, including the trailing blanks
      // trimmed off above.
      if (cue[i] != '_') {
        EXPECT_EQ(cue[i], text[i]) << "only letters are hidden, at " << i;
      }
    }
  }
}

// Exactly 60 characters, so its last word and the "!" run up to the end of the row with no blank
// to stop at. It has 9 words, as the hyphen parts "bosom" from "friend", and at level 2 four of
// them are hidden.
const std::string kSixty = "Season of mists and mellow fruitfulness, close bosom-friend!";

INSTANTIATE_TEST_SUITE_P(
    Verses, RecitalCue,
    testing::Values(
        Cue{"whole_verse", kWandered, 0, {}, kWandered},
        Cue{"first_letters_with_punctuation_and_apostrophes",
            kWandered,
            1,
            {},
            {"I w_______ l_____ a_ a c____", "T___ f_____ o_ h___ o'__ v____ a__ h____,"}},
        Cue{"first_letters_of_both_halves_of_a_hyphenated_word",
            {"'Tis the bosom-friend -- of 1820"},
            1,
            {},
            {"'T__ t__ b____-f_____ -- o_ 1___"}},
        Cue{"first_letters_of_a_line_of_sixty",
            {kSixty},
            1,
            {},
            {"S_____ o_ m____ a__ m_____ f___________, c____ b____-f_____!"}},
        Cue{"every_other_word_hidden",
            kWandered,
            2,
            {},
            {"I ________ lonely __ a _____", "That ______ on ____ o'er _____ and _____,"}},
        Cue{"weak_words_hidden_first",
            kWandered,
            2,
            {"vales", "O'ER", "I"},
            {"_ ________ lonely __ a _____", "That ______ on high _'__ _____ and hills,"}},
        Cue{"half_of_an_odd_count_rounded_down", {"Tyger Tyger, burning"}, 2, {}, {"Tyger _____, burning"}},
        Cue{"a_line_of_sixty_half_hidden",
            {kSixty},
            2,
            {},
            {"Season __ mists ___ mellow ____________, close _____-friend!"}},
        Cue{"line_count", kWandered, 3, {}, {"The verse has 2 lines."}},
        Cue{"line_count_of_lines_apart", {"", "One line", "", "", "And its last"}, 3, {}, {"The verse has 2 lines."}},
        Cue{"line_count_of_one_line", {"Tyger Tyger, burning bright,"}, 3, {}, {"The verse has 1 line."}}),
    [](const testing::TestParamInfo<Cue>& info) { return std::string(info.param.name); });

// Words, their places and what counts as too few to recite.
TEST(RecitalWords, ArePiecesWithALetterBetweenBlanksAndHyphens) {
  // The empty second line gives no words but still counts as a line, and "--", "..." and "&" are
  // pieces without a letter or digit.
  const std::vector<std::string> lines = {"  'Tis -- o'er, the well-a-day!", "", "... & 42"};
  const std::vector<quiz::recite::Word> words = quiz::recite::words_of(lines);
  std::vector<std::string> texts;
  std::vector<std::string> folded;
  for (const auto& w : words) {
    // A Word holds a place and not the spelling, so its text must be read from the same lines it
    // was found in.
    texts.push_back(quiz::recite::word_text(lines, w));
    folded.push_back(w.folded);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Tis", "o'er", "the", "well", "a", "day", "42"}));
  EXPECT_EQ(folded, (std::vector<std::string>{"tis", "oer", "the", "well", "a", "day", "42"}));
  EXPECT_EQ(words.back().line, 2);
  // Columns count from 0 and include what is not a word: "... & " takes columns 0 to 5.
  EXPECT_EQ(words.back().column, 6);

  // Exactly kFewestWords, the smallest verse that passes; the next one has five pieces between
  // blanks but two words.
  EXPECT_TRUE(quiz::recite::recitable(record_of({"one", "two", "three"})));
  EXPECT_FALSE(quiz::recite::recitable(record_of({"one", "", "two -- !!"})));
  EXPECT_FALSE(quiz::recite::recitable(record_of({})));
  EXPECT_FALSE(quiz::recite::recitable(record_of({std::string(3, '\0'), std::string(2, '\xff')})));
}

// The weak words of a recital are the verse's words got wrong or left out, once each.
TEST(RecitalWords, TheWeakWordsAreThoseWrongOrMissedOnceEach) {
  // Aligned, the verse reads wrong, wrong, right, missing, right, wrong, wrong, right, right,
  // right.
  const quiz::recite::Recital r =
      quiz::recite::judge(record_of({"Tyger Tyger, burning bright,", "In the forests of the night;"}),
                          {"Tiger Tiger burning", "In a forest of the night"}, 2);
  // "Tyger" was missed twice and is listed once; "the" is listed for its first place, typed as
  // "a", although its second was right. The order is that of the verse.
  EXPECT_EQ(r.weak_words(), (std::vector<std::string>{"Tyger", "bright", "the", "forests"}));
  EXPECT_EQ(r.verse_mark(0), Mark::wrong);
  EXPECT_EQ(r.verse_mark(3), Mark::missing);
  // Typed words have their own numbers: "burning" is 2 on both sides, but after the missing
  // "bright" the word "In" is 4 in the verse and 3 in the recital.
  EXPECT_EQ(r.typed_mark(2), Mark::right);
}

// The weak words as practice keeps them: folded, a comma between them, and read back.
TEST(RecitalWeakWords, TheirTextFormIsFoldedAndReadsBack) {
  // "--" folds to nothing and so leaves no entry in the joined text.
  const std::vector<std::string> weak = {"Tyger", "o'er", "Caf\x82", "--"};
  EXPECT_EQ(quiz::recite::joined(weak), "tyger,oer,cafe");
  // What comes back is the folded form, not the spelling put in; that is enough for cue, which
  // compares weak words by fold.
  EXPECT_EQ(quiz::recite::split_words(quiz::recite::joined(weak)), (std::vector<std::string>{"tyger", "oer", "cafe"}));
  // Commas at the ends or side by side give no empty words.
  EXPECT_EQ(quiz::recite::split_words(",a,,b,"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(quiz::recite::split_words(""), std::vector<std::string>{});
  EXPECT_EQ(quiz::recite::joined({}), "");
}

}  // namespace
