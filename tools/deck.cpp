// SPDX-License-Identifier: MIT
// Cards in CSV and TSV: the header lines of flashcard exports, the rows and their fields
// (quoted as RFC 4180 says in CSV and in the exports), HTML fields, and the verse and
// answer each card gives; and the two forms written from records.

#include "tools/deck.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>

#include "pc/cp437.h"

namespace deck {
namespace {

constexpr std::size_t kLines = verses::kVerseLines;
constexpr std::size_t kLineWidth = sizeof(verses::TALVO::text[0]);
constexpr std::size_t kAnswerMax = verses::kAnswerMax;

std::string lower(std::string_view s) {
  std::string folded(s);
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string_view without_trailing_blanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The length of the line end at `pos`: 2 for CR LF, 1 for LF or a CR alone, 0 for none.
std::size_t line_end_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  if (text[pos] == '\n') return 1;
  if (text[pos] != '\r') return 0;
  return pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
}

std::string hex_byte(unsigned char c) {
  char number[8];
  std::snprintf(number, sizeof number, "0x%02X", c);
  return number;
}

// ---- The header lines of flashcard exports ("#separator:tab", "#html:true", ...).

struct Header {
  std::optional<char> separator;
  std::optional<bool> html;
  std::string columns;            // the names of "#columns:", as the line gives them
  std::vector<int> meta;          // the columns of tags, deck, note type and id, from 1
  bool flashcard_export = false;  // a header line of the exports was read
};

// The "#... column:" headers whose column holds no card text.
constexpr std::array<std::string_view, 4> kMetaColumns = {"tags column", "deck column", "notetype column",
                                                          "guid column"};

// The headers of the exports that change nothing here.
constexpr std::array<std::string_view, 4> kIgnoredHeaders = {"tags", "deck", "notetype", "if matches"};

std::optional<int> column_number(std::string_view text) {
  text = trimmed(text);
  if (text.empty() || text.size() > 4) return std::nullopt;
  int n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n == 0) return std::nullopt;
  return n;
}

// Obeys one "#key:value" line of the header; false with `why` set for one it cannot obey.
bool read_header_line(std::string_view line, Header& header, std::string& why) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return true;
  const std::string key = lower(trimmed(line.substr(1, colon - 1)));
  const std::string_view value = line.substr(colon + 1);
  if (key == "separator") {
    header.flashcard_export = true;
    header.separator = separator_named(value.size() == 1 ? value : trimmed(value));
    if (!header.separator) why = "\"#separator:\" names no separator this reader knows";
  } else if (key == "html") {
    header.flashcard_export = true;
    const std::string flag = lower(trimmed(value));
    if (flag == "true" || flag == "false") header.html = flag == "true";
    if (!header.html) why = "\"#html:\" is either true or false";
  } else if (key == "columns") {
    header.flashcard_export = true;
    header.columns = value;
  } else if (std::find(kMetaColumns.begin(), kMetaColumns.end(), key) != kMetaColumns.end()) {
    header.flashcard_export = true;
    const std::optional<int> column = column_number(value);
    if (column) header.meta.push_back(*column);
    if (!column) why = "\"#" + key + ":\" takes the number of a column, from 1";
  } else if (std::find(kIgnoredHeaders.begin(), kIgnoredHeaders.end(), key) != kIgnoredHeaders.end()) {
    header.flashcard_export = true;
  }
  return why.empty();
}

// ---- Rows: a card's fields, from the line it starts on.

struct Row {
  int line = 0;
  std::vector<std::string> fields;
  std::string error;  // a quoting fault; the row's fields are then no card
};

class RowReader {
 public:
  RowReader(std::string_view text, std::size_t pos, int line, char separator, bool quoted)
      : text_(text), pos_(pos), line_(line), separator_(separator), quoted_(quoted) {}

  // The next row; false at the end of the text.
  bool next(Row& row) {
    if (pos_ >= text_.size()) return false;
    row.line = line_;
    row.fields.clear();
    row.error.clear();
    for (;;) {
      row.fields.emplace_back();
      if (quoted_ && pos_ < text_.size() && text_[pos_] == '"') {
        read_quoted_field(row);
      } else {
        read_plain_field(row.fields.back());
      }
      if (pos_ < text_.size() && text_[pos_] == separator_) {
        ++pos_;
        continue;
      }
      if (!row.error.empty()) skip_rest_of_line();
      end_line();
      return true;
    }
  }

 private:
  bool at_field_end() const {
    return pos_ >= text_.size() || text_[pos_] == separator_ || line_end_at(text_, pos_) != 0;
  }

  void read_plain_field(std::string& field) {
    const std::size_t start = pos_;
    while (!at_field_end()) ++pos_;
    field.assign(text_.substr(start, pos_ - start));
  }

  // A field in quotes: "" stands for a quote, and line ends belong to the field.
  void read_quoted_field(Row& row) {
    std::string& field = row.fields.back();
    ++pos_;
    for (;;) {
      if (pos_ >= text_.size()) {
        row.error = "the quoted field that starts here is not closed: the file ends inside it";
        return;
      }
      if (text_[pos_] == '"' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
        field.push_back('"');
        pos_ += 2;
      } else if (text_[pos_] == '"') {
        ++pos_;
        break;
      } else {
        if (line_end_at(text_, pos_) == 2) field.push_back(text_[pos_++]);
        if (line_end_at(text_, pos_) != 0) ++line_;
        field.push_back(text_[pos_++]);
      }
    }
    if (!at_field_end()) row.error = "a quoted field goes on after its closing quote";
  }

  void skip_rest_of_line() {
    while (pos_ < text_.size() && line_end_at(text_, pos_) == 0) ++pos_;
  }

  void end_line() {
    const std::size_t end = line_end_at(text_, pos_);
    if (end == 0) return;
    pos_ += end;
    ++line_;
  }

  std::string_view text_;
  std::size_t pos_;
  int line_;
  char separator_;
  bool quoted_;
};

bool is_blank_row(const Row& row) {
  return std::all_of(row.fields.begin(), row.fields.end(), [](const std::string& f) { return trimmed(f).empty(); });
}

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  for (;;) {
    const std::size_t end = text.find(separator);
    parts.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + 1);
  }
}

// ---- Columns: which field is the verse and which the answer.

constexpr std::array<std::string_view, 4> kVerseNames = {"verse", "front", "question", "term"};
constexpr std::array<std::string_view, 3> kAnswerNames = {"answer", "back", "definition"};

// The column, from 1, of the first name that is one of `wanted`; 0 for none.
template <std::size_t N>
int named_column(const std::vector<std::string>& names, const std::array<std::string_view, N>& wanted) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (std::find(wanted.begin(), wanted.end(), lower(trimmed(names[i]))) != wanted.end())
      return static_cast<int>(i) + 1;
  }
  return 0;
}

// Whether a row names the columns: a name of the verse and a name of the answer among it.
bool names_columns(const std::vector<std::string>& fields) {
  return named_column(fields, kVerseNames) != 0 && named_column(fields, kAnswerNames) != 0;
}

struct Columns {
  int verse;
  int answer;
};

// The first column, from 1, that holds no tags, deck or id and is not `taken`.
int first_free_column(const std::vector<int>& meta, int taken) {
  int column = 1;
  while (column == taken || std::find(meta.begin(), meta.end(), column) != meta.end()) ++column;
  return column;
}

Columns choose_columns(const ReadOptions& options, const Header& header, const std::vector<std::string>& names) {
  Columns columns{options.verse_column, options.answer_column};
  if (columns.verse == 0) columns.verse = named_column(names, kVerseNames);
  if (columns.answer == 0) columns.answer = named_column(names, kAnswerNames);
  if (columns.verse == 0) columns.verse = first_free_column(header.meta, columns.answer);
  if (columns.answer == 0) columns.answer = first_free_column(header.meta, columns.verse);
  return columns;
}

// ---- HTML fields: tags and entities.

struct Tag {
  std::size_t length = 0;  // 0: no tag starts here, the '<' is text
  std::string name;        // lower case, without the '/' of an end tag
};

// Where the last tag and the last comment of an HTML field can end, so that a '<' after
// them is known to be text without a search to the field's end for each.
struct TagEnds {
  explicit TagEnds(std::string_view html) : last_close(html.rfind('>')), last_comment_end(html.rfind("-->")) {}
  std::size_t last_close;
  std::size_t last_comment_end;
};

Tag tag_at(std::string_view html, std::size_t pos, const TagEnds& ends) {
  Tag tag;
  if (html.substr(pos).starts_with("<!--")) {
    if (ends.last_comment_end != std::string_view::npos && ends.last_comment_end >= pos + 4)
      tag.length = html.find("-->", pos + 4) + 3 - pos;
    return tag;
  }
  if (ends.last_close == std::string_view::npos || ends.last_close < pos) return tag;
  std::size_t i = pos + 1;
  if (i < html.size() && (html[i] == '/' || html[i] == '!')) ++i;
  if (i >= html.size() || !std::isalpha(static_cast<unsigned char>(html[i]))) return tag;
  while (i < html.size() && std::isalnum(static_cast<unsigned char>(html[i]))) tag.name.push_back(html[i++]);
  tag.name = lower(tag.name);
  // The tag ends at the first '>' outside its attributes' quotes, or, when a quote is
  // never closed, at the first '>'.
  char quote = 0;
  for (std::size_t k = i; k <= ends.last_close; ++k) {
    if (quote != 0 && html[k] == quote) {
      quote = 0;
    } else if (quote == 0 && (html[k] == '"' || html[k] == '\'')) {
      quote = html[k];
    } else if (quote == 0 && html[k] == '>') {
      tag.length = k + 1 - pos;
      return tag;
    }
  }
  tag.length = html.find('>', i) + 1 - pos;
  return tag;
}

// The named entities: those of Latin-1's upper half in code order from U+00A0, then the
// markup's own and the typographic ones.
constexpr std::array<std::string_view, 96> kLatin1Entities = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

struct NamedEntity {
  std::string_view name;
  char32_t code_point;
};

constexpr NamedEntity kOtherEntities[] = {
    {"amp", U'&'},         {"lt", U'<'},          {"gt", U'>'},         {"quot", U'"'},        {"apos", U'\''},
    {"lsquo", U'\u2018'},  {"rsquo", U'\u2019'},  {"sbquo", U'\u201A'}, {"ldquo", U'\u201C'},  {"rdquo", U'\u201D'},
    {"bdquo", U'\u201E'},  {"prime", U'\u2032'},  {"Prime", U'\u2033'}, {"ndash", U'\u2013'},  {"mdash", U'\u2014'},
    {"minus", U'\u2212'},  {"hellip", U'\u2026'}, {"ensp", U'\u2002'},  {"emsp", U'\u2003'},   {"thinsp", U'\u2009'},
    {"hairsp", U'\u200A'}, {"euro", U'\u20AC'},   {"bull", U'\u2022'},  {"lsaquo", U'\u2039'}, {"rsaquo", U'\u203A'},
};

std::optional<char32_t> named_entity(std::string_view name) {
  for (std::size_t i = 0; i < kLatin1Entities.size(); ++i) {
    if (kLatin1Entities[i] == name) return static_cast<char32_t>(0xA0 + i);
  }
  for (const NamedEntity& e : kOtherEntities) {
    if (e.name == name) return e.code_point;
  }
  return std::nullopt;
}

// A numeric entity's code point; U+FFFD for a number that is no character, as HTML reads it.
std::optional<char32_t> numeric_entity(std::string_view digits) {
  const bool hex = !digits.empty() && (digits[0] == 'x' || digits[0] == 'X');
  if (hex) digits.remove_prefix(1);
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  unsigned long value = 0;
  for (const char c : digits) {
    const bool digit = c >= '0' && c <= '9';
    const bool hex_letter = hex && std::isxdigit(static_cast<unsigned char>(c));
    if (!digit && !hex_letter) return std::nullopt;
    value = value * (hex ? 16 : 10) +
            static_cast<unsigned long>(digit ? c - '0' : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
  }
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return U'\uFFFD';
  return static_cast<char32_t>(value);
}

struct Entity {
  std::size_t length = 0;  // 0: no entity starts here, the '&' is text
  char32_t code_point = 0;
};

Entity entity_at(std::string_view html, std::size_t pos) {
  constexpr std::size_t kLongest = 12;
  const std::size_t semicolon = html.substr(pos, kLongest + 1).find(';');
  if (semicolon == std::string_view::npos) return {};
  const std::size_t end = pos + semicolon;
  const std::string_view name = html.substr(pos + 1, end - pos - 1);
  const std::optional<char32_t> c = name.starts_with('#') ? numeric_entity(name.substr(1)) : named_entity(name);
  if (!c) return {};
  return {end + 1 - pos, *c};
}

// A block's start or end (<div>, </p>) starts a new line, unless the line so far is empty
// or blank; <br> always does.
void break_line_at_tag(const std::string& name, std::string& bytes) {
  if (name == "br") {
    bytes.push_back('\n');
  } else if (name == "div" || name == "p") {
    while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
    if (!bytes.empty() && bytes.back() != '\n') bytes.push_back('\n');
  }
}

// ---- Fields into code page 437.

std::string control_name(unsigned char c) {
  if (c == '\t') return "a tab";
  return "control character " + hex_byte(c);
}

// The code page bytes of a field, its line breaks as '\n': the field's line ends, or in
// HTML its <br>, <div> and <p>, where its line ends and tabs are blanks. Counts the
// typographic characters replaced; on a fault, says why.
std::optional<std::string> field_bytes(std::string_view field, bool html, std::size_t& replaced, std::string& why) {
  std::string bytes;
  const TagEnds tag_ends(field);
  std::size_t i = 0;
  while (i < field.size()) {
    const unsigned char c = static_cast<unsigned char>(field[i]);
    const Tag tag = html && c == '<' ? tag_at(field, i, tag_ends) : Tag{};
    const Entity entity = html && c == '&' ? entity_at(field, i) : Entity{};
    if (const std::size_t end = line_end_at(field, i); end != 0) {
      bytes.push_back(html ? ' ' : '\n');
      i += end;
    } else if (tag.length != 0) {
      break_line_at_tag(tag.name, bytes);
      i += tag.length;
    } else if (html && c == '\t') {
      bytes.push_back(' ');
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      why = control_name(c);
      return std::nullopt;
    } else {
      const verse_text::CodePageCharacter character =
          entity.length != 0 ? verse_text::code_page_of(entity.code_point, field.substr(i, entity.length))
                             : verse_text::code_page_character(field.substr(i));
      const std::size_t length = entity.length != 0 ? entity.length : character.length;
      const bool control = character.bytes.size() == 1 &&
                           (static_cast<unsigned char>(character.bytes[0]) < 0x20 || character.bytes[0] == 0x7F);
      if (character.bytes.empty() || control) {
        why = control ? control_name(static_cast<unsigned char>(character.bytes[0])) : character.why;
        return std::nullopt;
      }
      bytes += character.bytes;
      replaced += character.replaced ? 1 : 0;
      i += length;
    }
  }
  return bytes;
}

// The lines of one line of a verse word-wrapped to kLineWidth: broken at the last blank
// that fits (after some text), a word longer than a line cut; blanks at a break are dropped.
void wrap_line(std::string_view line, std::vector<std::string>& lines) {
  line = without_trailing_blanks(line);
  while (line.size() > kLineWidth) {
    std::size_t cut = line.substr(0, kLineWidth + 1).rfind(' ');
    while (cut != std::string_view::npos && cut > 0 && line[cut - 1] == ' ') --cut;
    if (cut == std::string_view::npos || cut == 0) cut = kLineWidth;
    lines.emplace_back(line.substr(0, cut));
    line.remove_prefix(cut);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  }
  lines.emplace_back(line);
}

// The verse's lines: its own line breaks kept, each line wrapped, the empty lines at its
// end dropped.
std::vector<std::string> verse_lines(std::string_view bytes) {
  std::vector<std::string> lines;
  for (const std::string& line : split(bytes, '\n')) wrap_line(line, lines);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The answer on one line: its lines joined by a blank, the empty ones left out.
std::string answer_line(std::string_view bytes) {
  std::string answer;
  for (const std::string& line : split(bytes, '\n')) {
    const std::string_view part = without_trailing_blanks(line);
    if (part.empty()) continue;
    if (!answer.empty()) answer.push_back(' ');
    answer += part;
  }
  return answer;
}

// ---- Cards into records.

class CardReader {
 public:
  CardReader(const Columns& columns, bool html, Read& read) : columns_(columns), html_(html), read_(read) {}

  void read_card(const Row& row) {
    errors_ = 0;
    if (!row.error.empty()) {
      fault(row.line, row.error);
    } else if (has_column(row, columns_.verse, "verse") && has_column(row, columns_.answer, "answer")) {
      verses::TALVO record;
      std::memset(record.text, ' ', sizeof record.text);
      std::memset(record.verse, 0, sizeof record.verse);
      read_verse(row, record);
      read_answer(row, record);
      if (errors_ == 0) read_.records.push_back(record);
    }
    if (errors_ != 0) ++read_.bad_records;
  }

 private:
  void fault(int line, std::string message) {
    read_.errors.push_back({line, std::move(message)});
    ++errors_;
  }

  // Whether the row reaches `column`; reported when it does not.
  bool has_column(const Row& row, int column, const char* what) {
    if (static_cast<std::size_t>(column) <= row.fields.size()) return true;
    const std::size_t n = row.fields.size();
    fault(row.line, "the record has " + std::to_string(n) + (n == 1 ? " field" : " fields") + "; the " + what +
                        " is in column " + std::to_string(column));
    return false;
  }

  std::optional<std::string> bytes_of(const Row& row, int column, const char* what) {
    std::string why;
    std::optional<std::string> bytes =
        field_bytes(row.fields[static_cast<std::size_t>(column) - 1], html_, read_.replaced, why);
    if (!bytes) fault(row.line, std::string("in the ") + what + ", " + why);
    return bytes;
  }

  void read_verse(const Row& row, verses::TALVO& record) {
    const std::optional<std::string> bytes = bytes_of(row, columns_.verse, "verse");
    if (!bytes) return;
    const std::vector<std::string> lines = verse_lines(*bytes);
    if (lines.empty()) {
      fault(row.line, "the verse is empty");
    } else if (lines.size() > kLines) {
      fault(row.line, "the verse takes " + std::to_string(lines.size()) + " lines of at most 60 characters; 5 fit");
    } else {
      for (std::size_t k = 0; k < lines.size(); ++k) std::memcpy(record.text[k], lines[k].data(), lines[k].size());
    }
  }

  void read_answer(const Row& row, verses::TALVO& record) {
    const std::optional<std::string> bytes = bytes_of(row, columns_.answer, "answer");
    if (!bytes) return;
    const std::string answer = answer_line(*bytes);
    if (answer.size() > kAnswerMax) {
      fault(row.line, "the answer is " + std::to_string(answer.size()) + " characters long; at most 19");
    } else {
      std::memcpy(record.verse, answer.data(), answer.size());
    }
  }

  Columns columns_;
  bool html_;
  Read& read_;
  int errors_ = 0;
};

// ---- Writing.

std::string_view text_line(const verses::TALVO& record, std::size_t k) {
  return without_trailing_blanks(std::string_view(record.text[k], kLineWidth));
}

// The verse's lines up to its last one that is not blank.
std::vector<std::string_view> written_lines(const verses::TALVO& record) {
  std::vector<std::string_view> lines;
  for (std::size_t k = 0; k < kLines; ++k) lines.push_back(text_line(record, k));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string utf8_of(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) pc::cp437::append_utf8(text, static_cast<std::uint8_t>(c));
  return text;
}

std::string html_escaped(std::string_view bytes) {
  std::string html;
  for (const char c : bytes) {
    switch (c) {
      case '&': html += "&amp;"; break;
      case '<': html += "&lt;"; break;
      case '>': html += "&gt;"; break;
      case '"': html += "&quot;"; break;
      default: pc::cp437::append_utf8(html, static_cast<std::uint8_t>(c));
    }
  }
  return html;
}

// The verse's lines up to its last one that is not blank, each written by `write`, joined
// by `line_break`.
std::string joined_lines(const verses::TALVO& record, std::string_view line_break,
                         std::string (*write)(std::string_view)) {
  std::string joined;
  const std::vector<std::string_view> lines = written_lines(record);
  for (std::size_t k = 0; k < lines.size(); ++k) joined.append(k == 0 ? "" : line_break).append(write(lines[k]));
  return joined;
}

std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted.push_back('"');
    quoted.push_back(c);
  }
  return quoted + '"';
}

}  // namespace

std::optional<char> separator_named(std::string_view name) {
  static constexpr std::pair<std::string_view, char> kNames[] = {
      {"tab", '\t'}, {"comma", ','}, {"semicolon", ';'}, {"space", ' '}, {"pipe", '|'}, {"colon", ':'}, {"\\t", '\t'},
  };
  const std::string folded = lower(name);
  for (const auto& [n, c] : kNames) {
    if (folded == n) return c;
  }
  if (name.size() != 1) return std::nullopt;
  const unsigned char c = static_cast<unsigned char>(name[0]);
  if (c == '\t' || (std::ispunct(c) && c != '"') || c == ' ') return name[0];
  return std::nullopt;
}

Read read(std::string_view text, const ReadOptions& options) {
  Read result;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::size_t pos = 0;
  int line = 1;
  Header header;
  while (pos < text.size() && text[pos] == '#') {
    std::size_t end = pos;
    while (end < text.size() && line_end_at(text, end) == 0) ++end;
    std::string why;
    if (!read_header_line(text.substr(pos, end - pos), header, why)) {
      result.errors.push_back({line, why});
      result.bad_header = true;
    }
    pos = end + line_end_at(text, end);
    ++line;
  }
  const char separator = options.separator != 0      ? options.separator
                         : header.separator          ? *header.separator
                         : options.form == Form::csv ? ','
                                                     : '\t';
  const bool quoted = options.form == Form::csv || header.flashcard_export;
  std::vector<std::string> names;
  if (!header.columns.empty()) names = split(header.columns, separator);

  RowReader rows(text, pos, line, separator, quoted);
  const bool html = options.html || header.html.value_or(false);
  std::optional<CardReader> cards;
  Row row;
  while (rows.next(row)) {
    if (row.error.empty() && is_blank_row(row)) continue;
    // The first card may be a line of the columns' names instead.
    const bool names_line = !cards && header.columns.empty() && row.error.empty() && names_columns(row.fields);
    if (names_line) names = row.fields;
    if (!cards) cards.emplace(choose_columns(options, header, names), html, result);
    if (!names_line) cards->read_card(row);
  }
  return result;
}

std::string to_tsv(const std::vector<verses::TALVO>& records) {
  std::string text = "#separator:tab\n#html:true\n#columns:Verse\tAnswer\n";
  for (const verses::TALVO& record : records) {
    std::string verse = joined_lines(record, "<br>", html_escaped);
    // A line that starts with '#' at the top would be read as a header line.
    if (verse.starts_with('#')) verse.replace(0, 1, "&#35;");
    text += verse + '\t' + html_escaped(verses::answer_of(record)) + '\n';
  }
  return text;
}

std::string to_csv(const std::vector<verses::TALVO>& records) {
  std::string text = "verse,answer\r\n";
  for (const verses::TALVO& record : records)
    text +=
        csv_field(joined_lines(record, "\n", utf8_of)) + ',' + csv_field(utf8_of(verses::answer_of(record))) + "\r\n";
  return text;
}

bool survives_cards(const verses::TALVO& record) {
  const std::string answer = verses::answer_of(record);
  const std::string_view text(&record.text[0][0], sizeof record.text);
  const auto lost = [](char ch) {
    const unsigned char c = static_cast<unsigned char>(ch);
    return c < 0x20 || c == 0x7F || c == 0xFF;
  };
  return !written_lines(record).empty() && !answer.ends_with(' ') && std::none_of(text.begin(), text.end(), lost) &&
         std::none_of(answer.begin(), answer.end(), lost);
}

}  // namespace deck
