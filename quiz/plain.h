// SPDX-License-Identifier: MIT
#pragma once
// The quiz as plain lines: the same test, texts and exit statuses as the screen quiz, written
// as lines of text on a stream and answered with lines read from another. No colour, frame,
// cursor movement or escape sequence is ever written, so the quiz can be followed with a
// screen reader or a braille display, run in a terminal without cursor addressing, and
// driven by a script through pipes.

#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quiz/flow.h"
#include "quiz/quiz.h"

namespace quiz::plain {

// Code page 437 text in the bytes of the user's character encoding.
class Encoding {
 public:
  // The encoding of the locale the environment names for character types (LC_ALL,
  // LC_CTYPE, LANG).
  static Encoding of_locale();
  // The encoding of `codeset` ("UTF-8", "ISO-8859-1", "ANSI_X3.4-1968", ...): UTF-8 where it
  // is UTF-8; otherwise ASCII as it stands, each other glyph in the codeset's own bytes, and
  // for a glyph the codeset lacks or could only write with a byte of the C0 or C1 control
  // ranges the ASCII stand-in the screen quiz shows (pc::cp437::ascii_stand_in: 'e' for
  // 'é', '+' for a corner). No character ever becomes a control byte.
  static Encoding for_codeset(const std::string& codeset);

  // `text` converted, character by character.
  std::string text(std::string_view cp437) const;
  // Text in these bytes (a line typed) as code page 437: each character that the code page
  // has becomes its code, and the bytes of any other are dropped.
  std::string cp437_of(std::string_view bytes) const;

 private:
  void index_codes();

  std::array<std::string, 256> bytes_;  // what each code page 437 character becomes
  std::map<std::string, char> codes_;   // and back
};

// Where the quiz reads its answers and writes its lines.
struct Lines {
  std::FILE* in;
  std::FILE* out;
  // Input that is not a terminal is not echoed by one: the quiz then completes each prompt's
  // line itself, with the letter it read, so that the output stays whole lines.
  bool echo;
};

// The plain quiz's face of a run (quiz::Flow): what the screens show, as lines, and the
// answers read. It writes the heading (and practice's line of the day under it), then each
// question after a blank line: its number, the verse (for a recital the verse's answer and
// the cue), the pause, the choices, the answer line or the recital's lines, the feedback
// (for a recital the verse with its marks in text and the share of words right), the
// running count and, with practice, when the verse comes back. The user quits with Q or
// the end of the input.
class Quiz final : public Face {
 public:
  Quiz(const Lines& lines, const Encoding& encoding) : lines_(lines), encoding_(encoding) {}

  // The banner, a blank line and `message`: the refusals of the start-up.
  void refuse(const char* message);
  void start(const Test& test, const std::string& practice_line) override;
  bool show_question(const Test& test, int q, bool again) override;
  char choose(const Test& test, int q) override;
  std::optional<std::string> type_answer(const Test& test, int q) override;
  std::vector<std::string> recite(const Test& test, int q) override;
  void feedback(const Test& test, int q, const Feedback& feedback) override;
  // After a blank line, the statistics of the answers, then the lines `more`.
  void statistics(const Test& test, const Answers& answers, const std::vector<std::string>& more = {}) override;
  // After a blank line, the questions answered wrong, each with its verse, the answer given
  // and the right one; or one line saying that none was missed.
  void review(const Test& test, const Answers& answers) override;
  // A blank line and the banner: every way out of a started quiz ends with them.
  void farewell();

 private:
  Lines lines_;
  const Encoding& encoding_;
};

}  // namespace quiz::plain
