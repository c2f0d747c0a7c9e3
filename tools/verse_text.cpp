// SPDX-License-Identifier: MIT
// The text form of verse records: parsing with errors by line number, and writing.

#include "tools/verse_text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include "pc/cp437.h"
#include "pc/utf8.h"

namespace verse_text {

// Converts verse records between their fixed-size binary form and an editable UTF-8 text. Reading
// goes from parse through split_lines to a RecordReader per "@" line, which collects verse lines,
// decodes them with unescape in finish and copies the bytes into a prefilled record. Faults go
// into the shared Parsed as numbered errors, and reading carries on with the next line. Writing
// runs the other way, through answer_line, verse_line and escape. The two directions have to stay
// exact inverses, so a change to what escape writes needs its match in unescape.
const std::vector<std::string_view> kFormatDescription = {
    "Talvorine verses in text form, read and written by talvconv.",
    "",
    "A record starts with a line \"@ \" followed by its answer, at most 19",
    "characters (\"@\" alone: an empty answer). Up to 5 verse lines of at most",
    "60 characters follow; they are stored filled with blanks to 60, and a",
    "missing line as 60 blanks. Blanks at the end of a line and empty lines at",
    "the end of a record do not count. Lines starting with \"#\" are comments.",
    "The text is UTF-8; its characters are those of code page 437, the verse",
    "file's character set (accented letters, box drawing, Greek letters and",
    "signs). In verses and answers, \"\\\\\" stands for a backslash and \"\\xHH\"",
    "for the byte of hexadecimal code HH: used for the control codes 0 to 31",
    "and 127 and for 255, for a verse line starting with \"#\" or \"@\", and for",
    "a blank at the end of an answer. For example:",
    "",
    "@ The Tyger",
    "Tyger Tyger, burning bright,",
    "In the forests of the night;",
};

namespace {

// These limits come from the record layout, but the description above and the error messages spell
// out 5, 60 and 19 as text, so they have to change together.
constexpr int kLines = verses::kVerseLines;
constexpr std::size_t kLineWidth = sizeof(verses::TALVO::text[0]);
constexpr std::size_t kAnswerMax = verses::kAnswerMax;

// Takes an unsigned char because a negative plain char would index before the table; 0xE9 gives
// digits 14 and 9, "E9".
std::string hex_digits(unsigned char c) {
  static const char digits[] = "0123456789ABCDEF";
  return std::string{digits[c >> 4], digits[c & 0x0F]};
}

std::string hex_escape(unsigned char c) { return "\\x" + hex_digits(c); }

// Returns -1 for a character that is no hexadecimal digit, which unescape relies on to refuse
// "\x4g". Both letter cases are read, though hex_digits writes capitals only.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Works on ASCII characters and code page bytes alike; 255 is not counted here, and escape handles
// it by its own range.
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// A printable ASCII character that stands for itself in the text form: no escape, no tab.
bool is_plain_ascii(unsigned char c) { return c >= 0x20 && c < 0x7F && c != '\\'; }

// Strips the blank 0x20 only, so a tab at the end of a line stays and is then refused by unescape.
std::string_view without_trailing_blanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Characters that would act on the terminal or reorder the message if an error showed
// them: the C1 controls, the line and paragraph separators and the direction controls.
bool acts_on_display(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string character_name(char32_t c, std::string_view utf8) {
  // Room for "U+", the eight digits a 32-bit value can need, and the NUL. %04X pads short numbers,
  // so 0x85 becomes U+0085, while U+1F600 keeps its five digits.
  char number[12];
  std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(c));
  const std::string name = number;
  if (acts_on_display(c)) return name;
  return name + " \"" + std::string(utf8) + "\"";
}

// Tries the cases in order: ASCII, plain form, code page byte. A character that has both a plain
// form and a code is thus given its plain form. Either `bytes` or `why` is filled, and callers
// take empty `bytes` as the failure. `length` stays 0, since a bare code point has no text to
// measure.
CodePageCharacter code_page_of(char32_t code_point, std::string_view shown) {
  CodePageCharacter found;
  const std::string_view plain = pc::cp437::plain_form(code_point);
  const std::optional<std::uint8_t> code = pc::cp437::code_of(code_point);
  if (code_point < 0x80) {
    found.bytes.push_back(static_cast<char>(code_point));
  } else if (!plain.empty()) {
    found.bytes = plain;
    found.replaced = true;
  } else if (!code) {
    found.why = character_name(code_point, shown) + " is not in code page 437, the verse file's character set";
  } else if (is_control(*code)) {
    // The code exists but would put a control byte into the record, so the picture is refused and
    // the code handed back in `control_code`, from which unescape builds its advice.
    found.why =
        character_name(code_point, shown) + " stands in code page 437 only for the control code 0x" + hex_digits(*code);
    found.control_code = code;
  } else {
    found.bytes.push_back(static_cast<char>(*code));
  }
  return found;
}

CodePageCharacter code_page_character(std::string_view utf8) {
  const pc::utf8::Decoded character = pc::utf8::decode(utf8);
  if (character.form != pc::utf8::Form::character) {
    CodePageCharacter fault;
    // Reads the first byte without a check, which is why the text must not be empty.
    fault.why =
        "byte 0x" + hex_digits(static_cast<unsigned char>(utf8[0])) + " is not UTF-8 text; save the text as UTF-8";
    return fault;
  }
  CodePageCharacter found = code_page_of(character.code_point, utf8.substr(0, character.length));
  found.length = character.length;
  return found;
}

void LineBytes::add(std::string_view character) {
  bytes_ += character;
  last_character_ = character.size();
}

void LineBytes::clear() {
  bytes_.clear();
  last_character_ = 0;
  line_start_ = 0;
}

void LineBytes::add_ascii(std::string_view characters) {
  if (characters.empty()) return;
  bytes_ += characters;
  last_character_ = 1;
}

void LineBytes::tab() {
  const std::size_t blanks = kTabWidth - column() % kTabWidth;
  bytes_.append(blanks, ' ');
  last_character_ = 0;
}

void LineBytes::line_break() {
  bytes_.push_back('\n');
  last_character_ = 0;
  line_start_ = bytes_.size();
}

bool LineBytes::strike_over() {
  if (last_character_ == 0) return false;
  bytes_.resize(bytes_.size() - last_character_);
  last_character_ = 0;
  return true;
}

void LineBytes::drop_trailing_blanks() {
  while (!bytes_.empty() && bytes_.back() == ' ') bytes_.pop_back();
  last_character_ = 0;
}

bool overstrikes(std::string_view text, std::size_t pos) {
  if (pos + 1 >= text.size()) return false;
  const unsigned char next = static_cast<unsigned char>(text[pos + 1]);
  return next >= 0x20 && next != 0x7F;
}

namespace {

// The character of 128 and above that begins `written`, as its code page 437 bytes added to
// `line` (`replaced` counts one that stands for another); the count of bytes it took, or 0
// with `why` said when it has none.
std::size_t take_code_page_character(std::string_view written, LineBytes& line, std::size_t& replaced,
                                     std::string& why) {
  const CodePageCharacter character = code_page_character(written);
  if (character.bytes.empty()) {
    why = character.why;
    if (character.control_code) why += "; write " + hex_escape(*character.control_code) + " if that byte is meant";
    return 0;
  }
  line.add(character.bytes);
  replaced += character.replaced ? 1 : 0;
  return character.length;
}

// The escape that begins `written` ("\\" or "\xHH"), its byte added to `line`; the count of
// bytes it took, or 0 with `why` said when it is none.
std::size_t take_escape(std::string_view written, LineBytes& line, std::string& why) {
  if (written.size() > 1 && written[1] == '\\') {
    line.add("\\");
    return 2;
  }
  if (written.size() > 3 && written[1] == 'x' && hex_value(written[2]) >= 0 && hex_value(written[3]) >= 0) {
    line.add(std::string(1, static_cast<char>(hex_value(written[2]) * 16 + hex_value(written[3]))));
    return 4;
  }
  why = "a backslash starts \"\\\\\" or \"\\xHH\" (two hexadecimal digits)";
  return 0;
}

// The character that begins `written[at...]` into `line`: a tab, an overstrike, a character
// of 128 and above, an escape, or a run of plain ASCII characters at once (none of them needs
// a look-up); the count of bytes it took, or 0 with `why` said on a fault.
std::size_t take_character(std::string_view written, std::size_t at, LineBytes& line, std::size_t& replaced,
                           std::string& why) {
  const unsigned char c = static_cast<unsigned char>(written[at]);
  if (c == '\t') {
    line.tab();
    return 1;
  }
  if (c == '\b' && overstrikes(written, at) && line.strike_over()) return 1;
  if (is_control(c)) {
    why = "control character 0x" + hex_digits(c) + " in the line; write it as " + hex_escape(c);
    return 0;
  }
  if (c >= 0x80) return take_code_page_character(written.substr(at), line, replaced, why);
  if (c == '\\') return take_escape(written.substr(at), line, why);
  std::size_t end = at + 1;
  while (end < written.size() && is_plain_ascii(static_cast<unsigned char>(written[end]))) ++end;
  line.add_ascii(written.substr(at, end - at));
  return end - at;
}

// Turns the written form of a verse line or answer (UTF-8 with escapes) into its code page
// 437 bytes in `line`, one per character, a tab and an overstrike as LineBytes takes them (an
// escaped byte is that byte); on a fault, says why.
bool unescape(std::string_view written, LineBytes& line, std::size_t& replaced, std::string& why) {
  line.clear();
  for (std::size_t i = 0; i < written.size();) {
    const std::size_t taken = take_character(written, i, line, replaced, why);
    if (taken == 0) return false;
    i += taken;
  }
  return true;
}

// The written form of code page 437 bytes: printable ASCII as itself, the letters, signs and
// box drawing of 128..254 as their UTF-8, and the codes with no glyph worth typing (the
// control codes, 127 and the blank-looking 255) as escapes.
void append_escaped(std::string& written, std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (is_plain_ascii(c)) {
      std::size_t end = i + 1;
      while (end < bytes.size() && is_plain_ascii(static_cast<unsigned char>(bytes[end]))) ++end;
      written.append(bytes.substr(i, end - i));
      i = end - 1;
    } else if (c == '\\') {
      written += "\\\\";
    } else if (c >= 0x80 && c <= 0xFE) {
      pc::cp437::append_utf8(written, c);
    } else {
      written += hex_escape(c);
    }
  }
}

// The view points into the text given to parse, so a Line must not outlive that text.
struct Line {
  int number;
  std::string_view text;
};

}  // namespace

// One record as it is read: its answer line, then its verse lines one by one. A blank line
// counts only once a line that is not blank follows it: the blank lines at the end of a
// record are not part of it.
class Parser::RecordReader {
 public:
  RecordReader(std::vector<Error>& errors, std::size_t& replaced) : errors_(errors), replaced_(replaced) {}

  // Starts a record at its answer line.
  void start(const Line& answer_line) {
    std::memset(record_.text, ' ', sizeof record_.text);
    std::memset(record_.verse, 0, sizeof record_.verse);
    lines_ = 0;
    blank_lines_ = 0;
    too_many_ = false;
    read_answer(answer_line);
  }

  void add_verse_line(const Line& line) {
    if (too_many_) return;
    const std::size_t k = lines_ + blank_lines_;
    if (k == kLines) sixth_line_ = line.number;
    if (without_trailing_blanks(line.text).empty()) {
      ++blank_lines_;
      return;
    }
    if (k >= kLines) {
      errors_.push_back({sixth_line_, "more than 5 verse lines in the record"});
      too_many_ = true;
      return;
    }
    // A blank line is stored as blanks, which the record holds already.
    read_verse_line(line, record_.text[k]);
    lines_ = k + 1;
    blank_lines_ = 0;
  }

  const verses::TALVO& record() const { return record_; }

 private:
  void read_answer(const Line& line) {
    if (line.text.size() > 1 && line.text[1] != ' ') {
      errors_.push_back({line.number, "malformed record line: \"@\", a blank, then the answer"});
      return;
    }
    std::string why;
    const std::string& answer = bytes_.bytes();
    if (!unescape(without_trailing_blanks(line.text.substr(std::min<std::size_t>(line.text.size(), 2))), bytes_,
                  replaced_, why)) {
      errors_.push_back({line.number, why});
    } else if (answer.size() > kAnswerMax) {
      errors_.push_back(
          {line.number, "the answer is " + std::to_string(answer.size()) + " characters long; at most 19"});
    } else if (answer.find('\0') != std::string::npos) {
      errors_.push_back({line.number, "an answer cannot hold the byte \\x00"});
    } else {
      std::memcpy(record_.verse, answer.data(), answer.size());
    }
  }

  void read_verse_line(const Line& line, char (&stored)[kLineWidth]) {
    std::string why;
    const std::string& bytes = bytes_.bytes();
    if (!unescape(without_trailing_blanks(line.text), bytes_, replaced_, why)) {
      errors_.push_back({line.number, why});
    } else if (bytes.size() > kLineWidth) {
      errors_.push_back(
          {line.number, "the verse line is " + std::to_string(bytes.size()) + " characters long; at most 60"});
    } else {
      std::memcpy(stored, bytes.data(), bytes.size());
    }
  }

  verses::TALVO record_{};
  LineBytes bytes_;              // a line's bytes as they are read, kept from line to line
  std::size_t lines_ = 0;        // the verse lines stored, blank ones between them included
  std::size_t blank_lines_ = 0;  // the blank lines after them, not yet known to count
  int sixth_line_ = 0;           // the line after the first five, where one is too many
  bool too_many_ = false;
  std::vector<Error>& errors_;
  std::size_t& replaced_;
};

Parser::Parser(std::function<void(const verses::TALVO&)> take)
    : take_(std::move(take)), record_(std::make_unique<RecordReader>(errors_, replaced_)) {}

Parser::~Parser() = default;

void Parser::add(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      partial_.append(text);
      return;
    }
    if (partial_.empty()) {
      add_line(text.substr(0, end));
    } else {
      partial_.append(text.substr(0, end));
      add_line(partial_);
      partial_.clear();
    }
    text.remove_prefix(end + 1);
  }
}

void Parser::finish() {
  if (!partial_.empty()) add_line(partial_);
  partial_.clear();
  end_record();
}

void Parser::add_line(std::string_view text) {
  // Some editors start a UTF-8 file with the byte order mark; it is no character of the text.
  if (line_number_ == 0 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  const Line line{++line_number_, text};
  if (line.text.starts_with('#')) return;
  if (line.text.starts_with('@')) {
    end_record();
    record_->start(line);
    in_record_ = true;
  } else if (in_record_) {
    record_->add_verse_line(line);
  } else if (!without_trailing_blanks(line.text).empty()) {
    errors_.push_back({line.number, "verse line before the first record (a record starts with \"@ answer\")"});
  }
}

void Parser::end_record() {
  if (!in_record_) return;
  ++records_;
  take_(record_->record());
  in_record_ = false;
}

Parsed parse(std::string_view text) {
  Parsed parsed;
  Parser parser([&](const verses::TALVO& record) { parsed.records.push_back(record); });
  parser.add(text);
  parser.finish();
  parsed.errors = parser.errors();
  parsed.replaced = parser.replaced();
  return parsed;
}

std::string header_text() {
  std::string text;
  for (const std::string_view line : kFormatDescription) {
    text += line.empty() ? "#" : "# ";
    text += line;
    text += '\n';
  }
  return text;
}

void append_text(std::string& text, const verses::TALVO& record) {
  text += "\n@";
  const std::string_view answer(record.verse, ::strnlen(record.verse, kAnswerMax));
  if (!answer.empty()) {
    text += ' ';
    const std::size_t start = text.size();
    append_escaped(text, answer);
    // A blank at the end would be lost as trailing space.
    if (text.size() > start && text.back() == ' ') text.replace(text.size() - 1, 1, hex_escape(' '));
  }
  text += '\n';
  int last = kLines - 1;
  while (last >= 0 && without_trailing_blanks(std::string_view(record.text[last], kLineWidth)).empty()) --last;
  for (int k = 0; k <= last; ++k) {
    const std::size_t start = text.size();
    append_escaped(text, without_trailing_blanks(std::string_view(record.text[k], kLineWidth)));
    // A verse line must not read as a comment or a record line.
    if (text.size() > start && (text[start] == '#' || text[start] == '@'))
      text.replace(start, 1, hex_escape(static_cast<unsigned char>(text[start])));
    text += '\n';
  }
}

std::string to_text(const std::vector<verses::TALVO>& records) {
  std::string text = header_text();
  for (const verses::TALVO& record : records) append_text(text, record);
  return text;
}

Split split_records(std::string_view bytes) {
  // For 700 bytes and records of 320, this gives 2 records and 60 trailing bytes.
  Split split{{}, bytes.size() % sizeof(verses::TALVO)};
  split.records.resize(bytes.size() / sizeof(verses::TALVO));
  // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
  if (!split.records.empty())
    std::memcpy(split.records.data(), bytes.data(), split.records.size() * sizeof(verses::TALVO));
  return split;
}

}  // namespace verse_text
