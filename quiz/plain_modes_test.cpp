// SPDX-License-Identifier: MIT
// The plain quiz in the question modes: the questions the screen quiz's generation built,
// written as lines, answered with lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "pc/scripted.h"
#include "quiz/plain.h"
#include "quiz/quiz.h"

namespace {

using quiz::Mode;

constexpr const char* kPause = "Try to guess by yourself, and then strike a key...";

// Verses of two to five lines, each line and answer carrying the verse's number; every
// third verse starts with an empty line, every fourth has one in its middle.
verses::TALVO numbered_record(int i) {
  verses::TALVO r;
  std::memset(r.text, ' ', sizeof r.text);
  const int lines = 2 + i % 4;
  int row = i % 3 == 0 ? 1 : 0;
  for (int k = 0; k < lines && row < 5; ++k, ++row) {
    if (i % 4 == 0 && k == 1) ++row;
    if (row >= 5) break;
    const std::string text = "Verse " + std::to_string(i) + " line " + std::to_string(k + 1);
    std::memcpy(r.text[row], text.data(), text.size());
  }
  std::memset(r.verse, 0, sizeof r.verse);
  std::snprintf(r.verse, sizeof r.verse, "Answer %d", i);
  return r;
}

std::vector<verses::TALVO> numbered_records(int n) {
  std::vector<verses::TALVO> records;
  for (int i = 0; i < n; ++i) records.push_back(numbered_record(i));
  return records;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string trimmed(const char* line) {
  std::string text(line, 60);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The plain quiz over `test`, answered with `input`; what it wrote.
std::string play(const quiz::Test& test, const std::string& input, const std::string& codeset = "UTF-8",
                 quiz::Answers* given = nullptr) {
  std::string in_bytes = input;
  std::FILE* in = ::fmemopen(in_bytes.data(), in_bytes.size(), "r");
  char* out_data = nullptr;
  std::size_t out_size = 0;
  std::FILE* out = ::open_memstream(&out_data, &out_size);
  const quiz::plain::Encoding encoding = quiz::plain::Encoding::for_codeset(codeset);
  quiz::plain::Quiz plain({in, out, true}, encoding);
  quiz::Answers answers;
  if (plain.ask(test, answers)) plain.statistics(test, answers);
  plain.review(test, answers);
  std::fclose(in);
  std::fclose(out);
  std::string output(out_data, out_size);
  std::free(out_data);
  if (given != nullptr) *given = answers;
  return output;
}

struct Generation {
  Mode mode;
  int records;
  unsigned seed;
};

void PrintTo(const Generation& g, std::ostream* os) {
  const char* names[] = {"choice", "type", "lines", "reverse"};
  *os << names[static_cast<int>(g.mode)] << "_" << g.records << "_records_seed_" << g.seed;
}

class PlainModes : public testing::TestWithParam<Generation> {
 protected:
  void SetUp() override {
    pc::scripted::install();
    console::window(1, 1, 80, 25);
  }
};

// What a question shows, worked out from the records: the verse up to its last line that
// is not empty; in `lines` its first unit.shown lines likewise; in `reverse` the answer.
std::vector<std::string> expected_shown(Mode mode, const quiz::UNIT& u) {
  std::vector<std::string> shown;
  if (mode == Mode::reverse) return {verses::answer_of(*u.correct)};
  const int lines = mode == Mode::lines ? u.shown : 5;
  for (int k = 0; k < lines; ++k) shown.push_back(trimmed(u.correct->text[k]));
  while (!shown.empty() && shown.back().empty()) shown.pop_back();
  return shown;
}

// What the choices read, worked out from the records.
std::string expected_choice(Mode mode, const quiz::UNIT& u, int k) {
  if (mode == Mode::lines) return trimmed(u.line[k]);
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
  const Generation g = GetParam();
  std::vector<verses::TALVO> records = numbered_records(g.records);
  quiz::Records table(records.data(), g.records);
  quiz::Test screen{};
  quiz::generate_test(table, g.seed, screen, 20, g.mode);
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
  const std::vector<std::string> lines = lines_of(play(screen, input, "UTF-8", &answers));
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
                         testing::Values(Generation{Mode::type, 4, 0}, Generation{Mode::type, 30, 77},
                                         Generation{Mode::lines, 4, 1}, Generation{Mode::lines, 12, 0xFFFF},
                                         Generation{Mode::lines, 60, 4242}, Generation{Mode::reverse, 4, 2},
                                         Generation{Mode::reverse, 25, 31337}));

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
    pc::scripted::install();
    console::window(1, 1, 80, 25);
  }
};

// A typed line, read in the locale's codeset and cut to an answer's 19 characters, against
// a record's answer: the prompt's line, the feedback and the count.
TEST_P(PlainTyped, IsReadInTheLocalesCodesetAndJudged) {
  const Typed t = GetParam();
  std::vector<verses::TALVO> records = numbered_records(4);
  for (verses::TALVO& r : records) {
    std::memset(r.verse, 0, sizeof r.verse);
    std::memcpy(r.verse, t.answer.data(), std::min<std::size_t>(t.answer.size(), sizeof r.verse));
  }
  quiz::Records table(records.data(), 4);
  quiz::Test test{};
  quiz::generate_test(table, 3, test, 1, Mode::type);
  quiz::Answers answers;
  const std::vector<std::string> lines = lines_of(play(test, "\n" + t.typed + "\n", t.codeset, &answers));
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

}  // namespace
