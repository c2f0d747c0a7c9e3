// SPDX-License-Identifier: MIT
#pragma once
// The readable text form of a verse file, as talvconv reads and writes it: a line "@ answer"
// starts each record and up to five verse lines follow. The full description is
// kFormatDescription, which also heads every text that to_text writes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "verses/verses.h"

namespace verse_text {

// The description of the text form, one line of prose per entry.
extern const std::vector<std::string_view> kFormatDescription;

struct Error {
  int line;  // 1-based line of the text
  std::string message;
};

struct Parsed {
  std::vector<verses::TALVO> records;
  std::vector<Error> errors;  // in line order; the records are only good when it is empty
  std::size_t replaced = 0;   // typographic characters given as their plain forms
};

// Reads the text form a piece at a time, in pieces of any size: UTF-8, each character turned
// into its code page 437 byte, so that lengths count characters, and the typographic
// characters the code page lacks (curved quotes, dashes, the ellipsis, the spaces of
// typesetting) into their plain forms, as typed text is. Each record is handed on as soon as
// it has ended; every error found is kept, not only the first, and the records are only good
// when there is none.
class Parser {
 public:
  explicit Parser(std::function<void(const verses::TALVO&)> take);
  ~Parser();
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // The next piece of the text.
  void add(std::string_view text);
  // The end of the text: its last line and its last record.
  void finish();

  const std::vector<Error>& errors() const { return errors_; }  // in line order
  std::size_t records() const { return records_; }
  std::size_t replaced() const { return replaced_; }  // typographic characters given as their plain forms

 private:
  class RecordReader;
  void add_line(std::string_view text);
  void end_record();

  std::function<void(const verses::TALVO&)> take_;
  std::vector<Error> errors_;
  std::size_t records_ = 0;
  std::size_t replaced_ = 0;
  std::unique_ptr<RecordReader> record_;
  bool in_record_ = false;
  int line_number_ = 0;
  std::string partial_;  // the start of a line whose end is in the next piece
};

// The whole text read at once by a Parser.
Parsed parse(std::string_view text);

// The text form's heading: the description as comment lines.
std::string header_text();

// Appends one record in the text form (UTF-8) to `text`.
void append_text(std::string& text, const verses::TALVO& record);

// Writes records in the text form: header_text(), then each record. For any records,
// parse(to_text(records)) gives the same text fields and answers, and for a text that
// to_text wrote, to_text(parse(text).records) gives the text back exactly.
std::string to_text(const std::vector<verses::TALVO>& records);

struct Split {
  std::vector<verses::TALVO> records;
  std::size_t trailing_bytes;  // the piece after the last whole record
};

// The whole records of a verse file's bytes.
Split split_records(std::string_view bytes);

// A character as an error names it, from its code point and its UTF-8 bytes: U+20AC "€",
// or only U+0085 when showing it would act on the terminal.
std::string character_name(char32_t c, std::string_view utf8);

// A character in code page 437. ASCII gives itself, control characters included; a
// typographic character its plain form (see parse); any other character its code page
// byte. `bytes` is empty when the character cannot be had: `why` then says why, and
// `control_code` is set for a picture that the code page has only as a control code
// (U+2665, the heart, is 3).
struct CodePageCharacter {
  std::size_t length = 0;  // for code_page_character: the bytes of text it takes
  std::string bytes;
  bool replaced = false;  // a typographic character given as its plain form
  std::string why;
  std::optional<std::uint8_t> control_code;
};

// The code page bytes of a line, built character by character as text files hold them: a
// tab becomes blanks up to the next multiple of 8 columns, and an overstrike (a character,
// a backspace and a character, as old text files underline and embolden letters) the
// second character alone. Columns count from the last line break ('\n') added.
class LineBytes {
 public:
  static constexpr std::size_t kTabWidth = 8;

  // Adds one character's bytes (one, or the several of a plain form such as "...").
  void add(std::string_view character);
  // Adds printable ASCII characters, each its own byte.
  void add_ascii(std::string_view characters);
  // Starts again from an empty line.
  void clear();
  void tab();
  void line_break();
  // A backspace between two characters: the last character of the line is taken back, and
  // the one added next stands in its place. False, with nothing taken, when the line has no
  // character yet.
  bool strike_over();
  // Takes the blanks at the end back.
  void drop_trailing_blanks();
  const std::string& bytes() const { return bytes_; }
  // The bytes built, moved out.
  std::string take() { return std::move(bytes_); }

 private:
  std::size_t column() const { return bytes_.size() - line_start_; }
  std::string bytes_;
  std::size_t last_character_ = 0;  // the bytes of the last character added, 0 after a break
  std::size_t line_start_ = 0;      // where the line after the last break starts in bytes_
};

// Whether a backspace at `pos` of `text` stands between two characters of one line, and so
// overstrikes (LineBytes::strike_over): a character follows it, not a control code.
bool overstrikes(std::string_view text, std::size_t pos);

// The character of a code point; `shown` is how an error shows it (its UTF-8, or the
// entity "&euro;" that gave it).
CodePageCharacter code_page_of(char32_t code_point, std::string_view shown);

// The character at the start of UTF-8 text (not empty); for bytes that start no UTF-8
// character, `length` is 0 and `why` names the byte.
CodePageCharacter code_page_character(std::string_view utf8);

}  // namespace verse_text
