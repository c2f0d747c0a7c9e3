// SPDX-License-Identifier: MIT
#include "quiz/typed.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Checks the judging of typed answers from the outside in: first the verdict of check_typed over a
// table of answer pairs, then the parts it rests on, which are fold, edit_distance and
// slips_allowed. Each row of the table becomes a test of its own, which passes both texts to
// check_typed and compares the verdict. The tests share no state, so they may run in any order.
struct TypedCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  std::string typed;   // code page 437
  std::string answer;  // code page 437
  // Rests on digits as well as edits: "Sonnet 81" is one swap from "Sonnet 18", within the 2 slips
  // that nine characters allow, yet wrong because the digits stand in another order.
  quiz::Typed verdict;
};

// Found by googletest through the namespace of TypedCase, so it must stay in the same one; without
// it a failing row would be printed as raw bytes.
void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

class TypedAnswer : public testing::TestWithParam<TypedCase> {};

// For example, "Tigre" against "Tyger" needs a replacement and a swap, 2 edits where five
// characters allow 1, hence wrong; "Tiger" needs only the replacement and is a near miss.
TEST_P(TypedAnswer, IsJudgedAgainstTheRecordsAnswer) {
  const TypedCase& c = GetParam();
  // The folded texts are worked out only on failure, and show whether the folding or the edit
  // count went astray.
  EXPECT_EQ(quiz::check_typed(c.typed, c.answer), c.verdict)
      << "'" << c.typed << "' against '" << c.answer << "': folded '" << quiz::fold(c.typed) << "' and '"
      << quiz::fold(c.answer) << "'";
}

using quiz::Typed;

// In code page 437, 0x82 is é, 0x8A è, 0x90 É, 0x87 ç, 0x81 ü, 0xA4 ñ and 0xE1 ß.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypedAnswer,
    testing::Values(TypedCase{"same", "Sonnet 18", "Sonnet 18", Typed::right},
                    TypedCase{"case", "sONNET 18", "Sonnet 18", Typed::right},
                    TypedCase{"accents_typed_plain", "cafe creme", "Caf\x82 cr\x8Ame", Typed::right},
                    TypedCase{"accents_typed_where_the_answer_has_none",
                              "\x90t\x82 fran\x87"
                              "ais",
                              "ete francais", Typed::right},
                    TypedCase{"sharp_s_typed_as_two_is_one_slip", "Uber Espana Strasse",
                              "\x81"
                              "ber Espa\xA4"
                              "a Stra\xE1"
                              "e",
                              Typed::near_miss},
                    TypedCase{"sharp_s_as_one_letter", "Uber Espana Strase",
                              "\x81"
                              "ber Espa\xA4"
                              "a Stra\xE1"
                              "e",
                              Typed::right},
                    TypedCase{"punctuation_dropped", "Dont stop, now!", "Don't stop now", Typed::right},
                    TypedCase{"punctuation_alone", "...", "", Typed::right},
                    TypedCase{"runs_of_blanks", "  Full   fathom\tfive ", "Full Fathom Five", Typed::right},
                    TypedCase{"one_letter_missing", "Sonet 18", "Sonnet 18", Typed::near_miss},
                    TypedCase{"two_letters_swapped", "Snonet 18", "Sonnet 18", Typed::near_miss},
                    TypedCase{"two_slips_in_a_long_answer", "Ful Fathm Five", "Full Fathom Five", Typed::near_miss},
                    TypedCase{"three_slips_in_a_long_answer", "Fl Fathm Fiv", "Full Fathom Five", Typed::wrong},
                    TypedCase{"one_slip_in_a_short_answer", "Tiger", "Tyger", Typed::near_miss},
                    TypedCase{"two_slips_in_a_short_answer", "Tigre", "Tyger", Typed::wrong},
                    TypedCase{"no_slip_in_three_letters", "Odd", "Ode", Typed::wrong},
                    TypedCase{"another_number", "Sonnet 81", "Sonnet 18", Typed::wrong},
                    TypedCase{"a_digit_missing", "Sonnet 1", "Sonnet 18", Typed::wrong},
                    TypedCase{"nineteen_characters", "Answer 01 at length", "Answer 01 at length", Typed::right},
                    TypedCase{"nineteen_characters_two_slips", "Answr 01 at lenght", "Answer 01 at length",
                              Typed::near_miss},
                    TypedCase{"empty_line", "", "Hope", Typed::wrong},
                    TypedCase{"blanks_alone", "   ", "Sonnet 18", Typed::wrong},
                    TypedCase{"empty_line_for_an_empty_answer", "", "", Typed::right},
                    TypedCase{"anything_for_an_empty_answer", "Hope", "", Typed::wrong}),
    [](const testing::TestParamInfo<TypedCase>& info) { return std::string(info.param.name); });

TEST(TypedAnswerFold, KeepsLettersDigitsAndSingleBlanks) {
  // The hyphen goes without leaving a blank, so "\x82tait-il?" becomes "etaitil", while the blanks
  // around the comma shrink to one.
  EXPECT_EQ(quiz::fold("  The Tyger,  \x82tait-il? 1794 "), "the tyger etaitil 1794");
  // A letter the code page has no plain form of is compared as itself: Greek pi (0xE3) is
  // not Greek theta (0xE9), nor dropped like punctuation.
  EXPECT_EQ(quiz::fold("\xE3"), "\xE3");
  // One character allows no slip, so a single replacement is already wrong; if both letters were
  // dropped, the two would fold to empty texts and count as right.
  EXPECT_EQ(quiz::check_typed("\xE3", "\xE9"), Typed::wrong);
}

struct Distance {
  const char* a;
  const char* b;
  int edits;
};

TEST(TypedAnswerDistance, CountsInsertsDeletesReplacementsAndSwaps) {
  // "kitten" to "sitting" takes two replacements and an insert; "abc" to "acb" would cost 2 if a
  // swap were not one edit.
  const Distance cases[] = {{"", "", 0},        {"", "abc", 3},           {"abc", "", 3},      {"abc", "abc", 0},
                            {"abc", "acb", 1},  {"kitten", "sitting", 3}, {"abcd", "badc", 2}, {"ab", "ba", 1},
                            {"hope", "hop", 1}, {"hope", "rope", 1}};
  for (const Distance& d : cases) {
    EXPECT_EQ(quiz::edit_distance(d.a, d.b), d.edits) << d.a << " / " << d.b;
    // The count must be the same backwards, since an insert is undone by a delete and a
    // replacement or swap by its like.
    EXPECT_EQ(quiz::edit_distance(d.b, d.a), d.edits) << d.b << " / " << d.a;
  }
}

TEST(TypedAnswerDistance, SlipsAllowedGrowWithTheAnswer) {
  // The index is the folded length: the steps fall at 4 and 8, and the table ends at 19, the
  // longest answer the entry screen takes.
  const int expected[] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
  for (std::size_t length = 0; length < std::size(expected); ++length)
    EXPECT_EQ(quiz::slips_allowed(length), expected[length]) << length;
}

}  // namespace
