#pragma once
// The quiz as plain lines: the same test, texts and exit statuses as the screen quiz, written
// as lines of text on a stream and answered with lines read from another. No colour, frame,
// cursor movement or escape sequence is ever written, so the quiz can be followed with a
// screen reader or a braille display, run in a terminal without cursor addressing, and
// driven by a script through pipes.

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace quiz::plain {

// Code page 437 text in the bytes of the user's character encoding.
class Encoding {
 public:
  // The encoding of the current LC_CTYPE locale: UTF-8 where its character set is UTF-8;
  // otherwise each glyph in the locale's own bytes, and '?' for a glyph the character set
  // lacks. No character ever becomes a control byte.
  static Encoding of_locale();

  // `text` converted, character by character.
  std::string text(std::string_view cp437) const;

 private:
  std::array<std::string, 256> bytes_;  // what each code page 437 character becomes
};

// Where the quiz reads its answers and writes its lines.
struct Lines {
  std::FILE* in;
  std::FILE* out;
  // Input that is not a terminal is not echoed by one: the quiz then completes each prompt's
  // line itself, with the letter it read, so that the output stays whole lines.
  bool echo;
};

// The whole quiz over the verse file of the current directory, from loading to the banner,
// with the generator seeded with `seed`. Returns the exit status: 1 when the verse file
// cannot be opened, 0 on every other way out.
int run(const Lines& lines, const Encoding& encoding, unsigned seed);

}  // namespace quiz::plain
