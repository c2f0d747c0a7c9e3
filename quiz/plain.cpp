// SPDX-License-Identifier: MIT
#include "quiz/plain.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/codeset.h"
#include "pc/cp437.h"
#include "quiz/practice.h"
#include "quiz/quiz.h"
#include "verses/verses.h"

namespace quiz::plain {
namespace {

// The prompt for a letter with its one blank (see kChoicePrompt).
const std::string kPrompt = std::string(kChoicePrompt) + " ";

// Of a line read, only its start matters: the rest of a longer line is read and dropped.
constexpr std::size_t kKeptLineLength = 256;
// A recital's words count whatever lines they stand on, so one line may hold the whole verse:
// its 300 characters, up to 3 bytes each in UTF-8, with blanks to spare.
constexpr std::size_t kKeptRecitalLineLength = 4096;

// The C0 and C1 control bytes and DEL. A byte 128 to 159 is printable in a few character
// sets, but a terminal that takes 8-bit controls reads 155 as the start of an escape
// sequence, so none of them is written.
bool is_control(unsigned char byte) { return byte < 32 || (byte >= 127 && byte < 160); }

// The screen character `code` in the codeset's bytes; where the codeset has no such
// character, or would need a control byte (a shift sequence, say) to write it, the ASCII
// stand-in the screen quiz shows on such a terminal ('e' for 'é').
std::string in_codeset(pc::Codeset& codeset, std::uint8_t code) {
  const char32_t glyph = pc::cp437::glyph(code);
  if (glyph < 128) return std::string(1, static_cast<char>(glyph));
  const std::string bytes = codeset.encode(glyph);
  const bool writable = !bytes.empty() && std::none_of(bytes.begin(), bytes.end(), [](char c) {
    return is_control(static_cast<unsigned char>(c));
  });
  return writable ? bytes : std::string(1, pc::cp437::ascii_stand_in(code));
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string without_trailing_blanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The first character of a line that is not a blank, or 0.
char first_non_blank(const std::string& line) {
  for (const char c : line)
    if (!is_blank(c)) return c;
  return 0;
}

// a to z in capitals, any other character as it is: the letters typed are ASCII.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_answer(char response) {
  return response == 'A' || response == 'B' || response == 'C' || response == 'D' || response == 'Q';
}

// The lines written and read: every line written loses its trailing blanks, and the output
// is flushed before each read, so that whoever reads it sees the prompt it answers.
class Conversation {
 public:
  explicit Conversation(const Lines& lines) : lines_(lines) {}

  void line(const std::string& text) {
    const std::string shown = without_trailing_blanks(text);
    std::fwrite(shown.data(), 1, shown.size(), lines_.out);
    std::fputc('\n', lines_.out);
  }

  void blank() { std::fputc('\n', lines_.out); }

  // The pause: any line goes on. False at the end of the input, and, when `q_quits`, on a
  // line whose first non-blank character is Q in either case.
  bool pause(const char* prompt, bool q_quits = false) {
    const std::optional<std::string> read = ask(prompt);
    if (read && lines_.echo) blank();
    return read.has_value() &&
           !(q_quits && upper(first_non_blank(*read)) == 'Q');
  }

  // A recital: the lines read after the prompt, as many as a verse has at most, up to a line
  // of blanks or the end of the input. Where the input is not echoed, each line read is
  // written, the first completing the prompt's line.
  std::vector<std::string> recital(const Encoding& encoding) {
    std::fputs(kRecitalPrompt, lines_.out);
    std::fflush(lines_.out);
    std::vector<std::string> typed;
    while (typed.size() < static_cast<std::size_t>(verses::kVerseLines)) {
      const std::optional<std::string> read = read_line(kKeptRecitalLineLength);
      if (!read) {
        if (typed.empty()) blank();
        break;
      }
      std::string text = encoding.cp437_of(*read);
      if (lines_.echo) line(encoding.text(text));
      if (first_non_blank(text) == 0) break;
      typed.push_back(std::move(text));
    }
    return typed;
  }

  // A typed answer: the line, or nothing at the end of the input. Where the input is not
  // echoed, the prompt's line is completed with it.
  std::optional<std::string> typed(const Encoding& encoding) {
    std::optional<std::string> read = ask(kTypedPrompt);
    if (!read) return std::nullopt;
    std::string answer = encoding.cp437_of(*read);
    if (answer.size() > static_cast<std::size_t>(verses::kAnswerMax)) answer.resize(verses::kAnswerMax);
    if (lines_.echo) line(encoding.text(answer));
    return answer;
  }

  // The answer: a line whose first non-blank character is A, B, C, D or Q in either case;
  // any other line gives the reminder and the prompt again. The end of the input is Q.
  char choose() {
    for (;;) {
      const std::optional<std::string> read = ask(kPrompt.c_str());
      if (!read) return 'Q';
      const char c = first_non_blank(*read);
      if (lines_.echo) line(c > ' ' && c < 127 ? std::string(1, c) : std::string());
      const char response = upper(c);
      if (is_answer(response)) return response;
      line(kLetterReminder);
    }
  }

 private:
  // Writes the prompt, without a line end, and reads a line. At the end of the input the
  // prompt's line is ended, so that what follows starts on a line of its own.
  std::optional<std::string> ask(const char* prompt) {
    std::fputs(prompt, lines_.out);
    std::fflush(lines_.out);
    std::optional<std::string> read = read_line(kKeptLineLength);
    if (!read) blank();
    return read;
  }

  // A line of the input, of which the first `kept` bytes are kept.
  std::optional<std::string> read_line(std::size_t kept) {
    std::string text;
    bool any = false;
    for (int c = std::getc(lines_.in); c != EOF; c = std::getc(lines_.in)) {
      any = true;
      if (c == '\n') return text;
      if (text.size() < kept) text.push_back(static_cast<char>(c));
    }
    if (any) return text;
    return std::nullopt;
  }

  Lines lines_;
};

void show_banner(Conversation& talk) {
  for (const char* text : kBannerLines) talk.line(text);
}

// The verse's five lines, up to its last line that holds more than blanks.
void show_verse(Conversation& talk, const Encoding& encoding, const std::string& text) {
  std::vector<std::string> verse;
  for (int k = 0; k < verses::kVerseLines; ++k) {
    const std::string_view line = std::string_view(text).substr(verses::kLineLength * k, verses::kLineLength);
    verse.push_back(without_trailing_blanks(encoding.text(line)));
  }
  while (!verse.empty() && verse.back().empty()) verse.pop_back();
  for (const std::string& line : verse) talk.line(line);
}

// "A. answer", the choice as the screen shows it.
std::string lettered(const Encoding& encoding, Mode mode, const UNIT& unit, char letter) {
  return std::string(1, letter) + ". " + encoding.text(choice_text(mode, unit, letter));
}

// The right choice's text, as the screen's feedback shows it.
std::string right_text(const Encoding& encoding, Mode mode, const UNIT& unit) {
  if (mode == Mode::choice || mode == Mode::type) return encoding.text(verses::shown_answer(*unit.correct));
  return encoding.text(choice_text(mode, unit, right_choice(unit)));
}

// Lines of code page 437 text, each a line.
void show_lines(Conversation& talk, const Encoding& encoding, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) talk.line(encoding.text(line));
}

// A recital judged: the verse with its marks in text, then the share of words right.
void show_marks(Conversation& talk, const Encoding& encoding, const recite::Recital& recital) {
  show_lines(talk, encoding, recite::marked_lines(recital));
  talk.line(recite::share_text(recital.tally));
}

// A missed recital: the verse's answer, the verse with its marks, the lines typed, the share
// of words right and the words to work on.
void review_recital(Conversation& talk, const Encoding& encoding, const UNIT& unit, const recite::Recital& recital) {
  talk.line(encoding.text(verses::shown_answer(*unit.correct)));
  show_lines(talk, encoding, recite::marked_lines(recital));
  talk.line(kRecitalHeading);
  show_lines(talk, encoding, recital.typed);
  talk.line(recite::share_text(recital.tally));
  if (const std::string weak = weak_words_line(recital); !weak.empty()) talk.line(encoding.text(weak));
}

// The choices and the prompt until a letter: 'A' to 'D', or 'Q' to quit.
char choose_letter(Conversation& talk, const Encoding& encoding, Mode mode, const UNIT& unit) {
  if (const char* heading = choices_heading(mode)) talk.line(heading);
  for (const char letter : {'A', 'B', 'C', 'D'}) talk.line(lettered(encoding, mode, unit, letter));
  talk.line(kQuitHint);
  return talk.choose();
}

}  // namespace

Encoding Encoding::of_locale() { return for_codeset(pc::locale_codeset()); }

Encoding Encoding::for_codeset(const std::string& codeset_name) {
  Encoding encoding;
  if (pc::is_utf8(codeset_name)) {
    for (int code = 0; code < 256; ++code)
      pc::cp437::append_utf8(encoding.bytes_[static_cast<std::size_t>(code)], static_cast<std::uint8_t>(code));
    encoding.index_codes();
    return encoding;
  }
  pc::Codeset codeset(codeset_name);
  for (int code = 0; code < 256; ++code)
    encoding.bytes_[static_cast<std::size_t>(code)] = in_codeset(codeset, static_cast<std::uint8_t>(code));
  encoding.index_codes();
  return encoding;
}

void Encoding::index_codes() {
  // Where two codes look alike (the blanks 0, 32 and 255), the printable ASCII one is read.
  const auto index = [&](int code) {
    const std::string& bytes = bytes_[static_cast<std::size_t>(code)];
    if (!bytes.empty() && (bytes != "?" || code == '?')) codes_.try_emplace(bytes, static_cast<char>(code));
  };
  for (int code = 32; code < 127; ++code) index(code);
  for (int code = 128; code < 256; ++code) index(code);
  for (int code = 1; code < 32; ++code) index(code);
  index(127);
}

std::string Encoding::cp437_of(std::string_view bytes) const {
  constexpr std::size_t kLongest = 4;
  std::string out;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t length = std::min(kLongest, bytes.size() - at);
    for (; length > 0; --length) {
      const auto found = codes_.find(std::string(bytes.substr(at, length)));
      if (found == codes_.end()) continue;
      out += found->second;
      break;
    }
    at += std::max<std::size_t>(length, 1);
  }
  return out;
}

std::string Encoding::text(std::string_view cp437) const {
  std::string out;
  for (const char c : cp437) out += bytes_[static_cast<unsigned char>(c)];
  return out;
}

void Quiz::refuse(const char* message) {
  Conversation talk(lines_);
  show_banner(talk);
  talk.blank();
  talk.line(message);
}

void Quiz::start(const Test&, const std::string& practice_line) {
  Conversation talk(lines_);
  talk.line(kQuizHeading);
  if (!practice_line.empty()) talk.line(practice_line);
}

// A recital's question is headed by the verse's answer, and Q at its pause quits.
bool Quiz::show_question(const Test& test, int q, bool again) {
  Conversation talk(lines_);
  const UNIT& unit = test.unit[q];
  talk.blank();
  talk.line(again ? again_number(q, test.q_limit) : question_number(q, test.q_limit));
  const bool recital = test.mode == Mode::recite;
  if (recital) talk.line(encoding_.text(verses::shown_answer(*unit.correct)));
  show_verse(talk, encoding_, question_text(test.mode, unit));
  if (recital) talk.line(kQuitHint);
  return talk.pause(pause_text(test.mode, unit), recital);
}

char Quiz::choose(const Test& test, int q) {
  Conversation talk(lines_);
  return choose_letter(talk, encoding_, test.mode, test.unit[q]);
}

std::optional<std::string> Quiz::type_answer(const Test&, int) { return Conversation(lines_).typed(encoding_); }

std::vector<std::string> Quiz::recite(const Test&, int) { return Conversation(lines_).recital(encoding_); }

// Praise or consolation, the right answer under a wrong one or a near miss, and the count.
void Quiz::feedback(const Test& test, int q, const Feedback& feedback) {
  Conversation talk(lines_);
  const UNIT& unit = test.unit[q];
  talk.line(feedback.said);
  if (feedback.recital != nullptr) {
    show_marks(talk, encoding_, *feedback.recital);
  } else if (!feedback.right) {
    talk.line(kCorrectAnswer + right_text(encoding_, test.mode, unit));
  }
  if (feedback.near_miss) talk.line(kNearMiss + right_text(encoding_, test.mode, unit));
  talk.line(running_count(feedback.score, feedback.answered));
  if (!feedback.comes_back.empty()) talk.line(feedback.comes_back);
}

void Quiz::statistics(const Test& test, const Answers& answers, const std::vector<std::string>& more) {
  Conversation talk(lines_);
  const int score = answers.score();
  const float final_score = percentage(score, test.q_limit);
  talk.blank();
  talk.line(kStatisticsHeading);
  talk.line(answered_line(score, test.q_limit));
  talk.line(score_line(final_score));
  talk.line(grade_message(final_score));
  for (const std::string& line : more) talk.line(line);
}

void Quiz::review(const Test& test, const Answers& answers) {
  Conversation talk(lines_);
  const std::vector<int> missed = missed_questions(test, answers);
  talk.blank();
  if (missed.empty()) {
    talk.line(kNothingMissed);
    return;
  }
  talk.line(kReviewHeading);
  const int count = static_cast<int>(missed.size());
  for (int number = 0; number < count; ++number) {
    const int q = missed[static_cast<std::size_t>(number)];
    const UNIT& unit = test.unit[q];
    const Answer& given = answers.answer[q];
    talk.blank();
    talk.line(missed_line(number, count, q, test.q_limit));
    if (test.mode == Mode::recite) {
      review_recital(talk, encoding_, unit, given.recital);
      continue;
    }
    show_verse(talk, encoding_, question_text(test.mode, unit));
    if (test.mode == Mode::type) {
      talk.line(kYourAnswer + encoding_.text(given.typed));
      talk.line(kRightAnswer + right_text(encoding_, test.mode, unit));
    } else {
      talk.line(kYourAnswer + lettered(encoding_, test.mode, unit, given.letter));
      talk.line(kRightAnswer + lettered(encoding_, test.mode, unit, right_choice(unit)));
    }
  }
}

void Quiz::farewell() {
  Conversation talk(lines_);
  talk.blank();
  show_banner(talk);
}

}  // namespace quiz::plain
