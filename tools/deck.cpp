// SPDX-License-Identifier: MIT
// Cards in CSV and TSV: the header lines of flashcard exports, the rows and their fields
// (quoted as RFC 4180 says in CSV and in the exports), HTML fields, and the verse and
// answer each card gives; and the two forms written from records.

#include "tools/deck.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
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
  std::optional<std::string> separator;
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
  // `whole`: the text runs to the end of the input; else more of it may follow, and a row
  // that reaches the end of the text is not read yet (a CR at its end may be the start of a
  // CR LF, so it is left for later too).
  RowReader(std::string_view text, std::size_t pos, int line, std::string separator, bool quoted, bool whole = true)
      : text_(whole || !text.ends_with('\r') ? text : text.substr(0, text.size() - 1)),
        pos_(pos),
        line_(line),
        separator_(std::move(separator)),
        quoted_(quoted),
        whole_(whole) {}

  // The next row; false at the end of the text, or, for a text that is not whole, when the
  // next row may go on past it.
  bool next(Row& row) {
    if (pos_ >= text_.size()) return false;
    const std::size_t start = pos_;
    const int start_line = line_;
    if (!read_row(row) && !whole_) {
      pos_ = start;
      line_ = start_line;
      return false;
    }
    return true;
  }

  std::size_t position() const { return pos_; }
  int line() const { return line_; }

 private:
  // Reads the row at pos_; false when it ran to the end of the text.
  bool read_row(Row& row) {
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
      if (at_separator()) {
        pos_ += separator_.size();
        continue;
      }
      if (!row.error.empty()) skip_rest_of_line();
      if (pos_ >= text_.size()) return false;
      end_line();
      return true;
    }
  }

  bool at_separator() const { return text_.substr(pos_).starts_with(separator_); }

  bool at_field_end() const { return pos_ >= text_.size() || at_separator() || line_end_at(text_, pos_) != 0; }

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
  std::string separator_;
  bool quoted_;
  bool whole_;
};

bool is_blank_row(const Row& row) {
  return std::all_of(row.fields.begin(), row.fields.end(), [](const std::string& f) { return trimmed(f).empty(); });
}

std::vector<std::string> split(std::string_view text, std::string_view separator) {
  std::vector<std::string> parts;
  for (;;) {
    const std::size_t end = text.find(separator);
    parts.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + separator.size());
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
void break_line_at_tag(const std::string& name, verse_text::LineBytes& line) {
  if (name == "br") {
    line.line_break();
  } else if (name == "div" || name == "p") {
    line.drop_trailing_blanks();
    if (!line.bytes().empty() && line.bytes().back() != '\n') line.line_break();
  }
}

// ---- Fields into code page 437.

std::string control_name(unsigned char c) {
  if (c == '\t') return "a tab";
  return "control character " + hex_byte(c);
}

// Whether a byte of a field stands for itself, its own character: printable ASCII, and in
// HTML no start of a tag or an entity.
bool plain_in_field(unsigned char c, bool html) { return c >= 0x20 && c < 0x7F && !(html && (c == '<' || c == '&')); }

// The code page bytes of a field, its line breaks as '\n': the field's line ends, or in
// HTML its <br>, <div> and <p>, where its line ends and tabs are blanks. Counts the
// typographic characters replaced; on a fault, says why.
std::optional<std::string> field_bytes(std::string_view field, bool html, std::size_t& replaced, std::string& why) {
  verse_text::LineBytes line;
  const TagEnds tag_ends(field);
  std::size_t i = 0;
  while (i < field.size()) {
    const unsigned char c = static_cast<unsigned char>(field[i]);
    const Tag tag = html && c == '<' ? tag_at(field, i, tag_ends) : Tag{};
    const Entity entity = html && c == '&' ? entity_at(field, i) : Entity{};
    if (const std::size_t end = line_end_at(field, i); end != 0) {
      if (html) {
        line.add(" ");
      } else {
        line.line_break();
      }
      i += end;
    } else if (tag.length != 0) {
      break_line_at_tag(tag.name, line);
      i += tag.length;
    } else if (c == '\t') {
      // HTML takes a tab for white space, as it takes a line end.
      if (html) {
        line.add(" ");
      } else {
        line.tab();
      }
      ++i;
    } else if (c == '\b' && verse_text::overstrikes(field, i) && line.strike_over()) {
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      why = control_name(c);
      return std::nullopt;
    } else if (c < 0x80 && tag.length == 0 && entity.length == 0) {
      // A run of plain ASCII characters at once: none of them needs a look-up.
      std::size_t end = i + 1;
      while (end < field.size() && plain_in_field(static_cast<unsigned char>(field[end]), html)) ++end;
      line.add_ascii(field.substr(i, end - i));
      i = end;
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
      line.add(character.bytes);
      replaced += character.replaced ? 1 : 0;
      i += length;
    }
  }
  return line.take();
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
  for (const std::string& line : split(bytes, "\n")) wrap_line(line, lines);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The answer on one line: its lines joined by a blank, the empty ones left out.
std::string answer_line(std::string_view bytes) {
  std::string answer;
  for (const std::string& line : split(bytes, "\n")) {
    const std::string_view part = without_trailing_blanks(line);
    if (part.empty()) continue;
    if (!answer.empty()) answer.push_back(' ');
    answer += part;
  }
  return answer;
}

// ---- Cards into records.

// Appends the UTF-8 of code page 437 bytes, a run of printable ASCII at once.
void append_utf8_of(std::string& text, std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t end = i;
    while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] < 0x7F) ++end;
    text.append(bytes.substr(i, end - i));
    if (end < bytes.size()) pc::cp437::append_utf8(text, static_cast<std::uint8_t>(bytes[end++]));
    i = end;
  }
}

// The UTF-8 of code page 437 bytes, for messages.
std::string utf8_of(std::string_view bytes) {
  std::string text;
  append_utf8_of(text, bytes);
  return text;
}

// A separator as a message names it.
std::string separator_shown(const std::string& separator) { return separator == "\t" ? "tab" : "'" + separator + "'"; }

// The answer cut to `room` characters: at the last word end that leaves at least half of
// them (the blanks and the commas, semicolons, colons and dashes before it dropped), else
// at `room` characters.
std::string cut_answer(const std::string& answer, std::size_t room) {
  if (answer.size() <= room) return answer;
  const std::size_t least = (room + 1) / 2;
  for (std::size_t end = room; end >= least; --end) {
    if (answer[end] != ' ') continue;
    std::size_t kept = end;
    while (kept > 0 && std::strchr(" ,;:-", answer[kept - 1]) != nullptr) --kept;
    if (kept >= least) return answer.substr(0, kept);
  }
  return std::string(without_trailing_blanks(std::string_view(answer).substr(0, room)));
}

// A verse of more than kLines lines in parts of at most kLines: whole stanzas (runs of
// lines that are not empty) together, an empty line between them, as many as fit; a
// stanza longer than a part cut every kLines lines.
std::vector<std::vector<std::string>> split_verse(const std::vector<std::string>& lines) {
  std::vector<std::vector<std::string>> parts;
  std::vector<std::string> part;
  const auto end_part = [&] {
    if (!part.empty()) parts.push_back(std::move(part));
    part.clear();
  };
  for (std::size_t k = 0; k < lines.size();) {
    if (lines[k].empty()) {
      ++k;
      continue;
    }
    std::size_t stanza_end = k;
    while (stanza_end < lines.size() && !lines[stanza_end].empty()) ++stanza_end;
    for (; stanza_end - k > kLines; k += kLines) {
      end_part();
      parts.emplace_back(lines.begin() + static_cast<long>(k), lines.begin() + static_cast<long>(k + kLines));
    }
    if (!part.empty() && part.size() + 1 + (stanza_end - k) > kLines) end_part();
    if (!part.empty()) part.emplace_back();
    part.insert(part.end(), lines.begin() + static_cast<long>(k), lines.begin() + static_cast<long>(stanza_end));
    k = stanza_end;
  }
  end_part();
  return parts;
}

// The number of words (runs of characters between blanks) of a field.
std::size_t words(std::string_view field) {
  std::size_t count = 0;
  bool in_word = false;
  for (const char c : field) {
    const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    if (!blank && !in_word) ++count;
    in_word = !blank;
  }
  return count;
}

// What a card reader is told besides the cards.
struct CardRules {
  Columns columns;
  bool html = false;
  std::string separator;
  int last_column = 0;        // the last column read or named: the verse's, the answer's, the tags'...
  bool extra_wanted = false;  // fields after it hold what the user wants there
  bool split = false;
  bool cut_answers = false;
};

class CardReader {
 public:
  // Each record goes to `take` with the line its card starts on.
  CardReader(CardRules rules, Read& read, std::function<void(const verses::TALVO&, int)> take)
      : rules_(std::move(rules)), read_(read), take_(std::move(take)) {}

  void read_card(const Row& row) {
    errors_ = 0;
    ++read_.cards;
    if (!row.error.empty()) {
      fault(row.line, row.error);
    } else if (has_column(row, rules_.columns.verse, "verse") && has_column(row, rules_.columns.answer, "answer") &&
               has_no_extra_field(row)) {
      read_fields(row);
    }
    if (errors_ != 0) ++read_.bad_records;
  }

  // After the last card: the options that would read what did not fit.
  void finish() {
    if (const std::string hint = answer_hint(); !hint.empty()) read_.notes.push_back(hint);
    if (long_verses_ != 0) read_.notes.push_back("--split makes records of at most 5 lines of a longer verse");
    if (extra_rows_ != 0)
      read_.notes.push_back("--ignore-extra reads the verse and the answer of a row with more fields");
    if (single_fields_ != 0 && single_fields_ == read_.cards)
      read_.notes.push_back("every card is a single field: --separator gives the one between its fields (' - ', say)");
    if (read_.split_verses != 0)
      read_.notes.push_back(std::to_string(read_.split_verses) + (read_.split_verses == 1 ? " verse" : " verses") +
                            " of more than 5 lines split into " + std::to_string(read_.split_records) + " records");
  }

 private:
  void fault(int line, std::string message) {
    read_.errors.push_back({line, std::move(message)});
    ++errors_;
  }

  // What would read the answers that are too long: the columns the other way round, when
  // every answer is too long and every verse would fit as one, else --cut-answers.
  std::string answer_hint() const {
    if (rules_.cut_answers || long_answers_ == 0) return {};
    if (long_answers_ == fields_read_ && verses_fitting_ == fields_read_)
      return "every answer is longer than 19 characters, but every verse would fit as one: try --verse-column=" +
             std::to_string(rules_.columns.answer) + " --answer-column=" + std::to_string(rules_.columns.verse);
    return "--cut-answers shortens an answer longer than 19 characters at a word end";
  }

  // Whether the row reaches `column`; reported when it does not.
  bool has_column(const Row& row, int column, const char* what) {
    if (static_cast<std::size_t>(column) <= row.fields.size()) return true;
    const std::size_t n = row.fields.size();
    if (n == 1) ++single_fields_;
    fault(row.line, "the record has " + std::to_string(n) + (n == 1 ? " field" : " fields") + "; the " + what +
                        " is in column " + std::to_string(column));
    return false;
  }

  // Whether the row holds nothing after the last column read (empty fields aside), or the
  // file wants what it holds there; reported when neither. A field after the verse's or the
  // answer's that starts with a blank is most likely the rest of a text that held the
  // separator unquoted.
  bool has_no_extra_field(const Row& row) {
    std::size_t used = row.fields.size();
    while (used > 0 && trimmed(row.fields[used - 1]).empty()) --used;
    if (rules_.extra_wanted || used <= static_cast<std::size_t>(rules_.last_column)) return true;
    ++extra_rows_;
    const auto continues = [&](int column) {
      const std::string& next = row.fields[static_cast<std::size_t>(column)];
      return !next.empty() && next.front() == ' ';
    };
    const std::string columns = "the verse is column " + std::to_string(rules_.columns.verse) +
                                " and the answer column " + std::to_string(rules_.columns.answer);
    const std::string count = std::to_string(used) + " fields";
    const char* inside = continues(rules_.columns.verse)    ? "verse"
                         : continues(rules_.columns.answer) ? "answer"
                                                            : nullptr;
    if (inside != nullptr) {
      fault(row.line,
            count + ": an unquoted " + separator_shown(rules_.separator) + " inside the " + inside + "? " + columns);
    } else {
      fault(row.line, count + "; " + columns);
    }
    return false;
  }

  std::optional<std::string> bytes_of(const Row& row, int column, const char* what) {
    std::string why;
    std::optional<std::string> bytes =
        field_bytes(row.fields[static_cast<std::size_t>(column) - 1], rules_.html, read_.replaced, why);
    if (!bytes) fault(row.line, std::string("in the ") + what + ", " + why);
    return bytes;
  }

  void read_fields(const Row& row) {
    const std::optional<std::string> verse = bytes_of(row, rules_.columns.verse, "verse");
    const std::optional<std::string> answer_bytes = bytes_of(row, rules_.columns.answer, "answer");
    const std::string answer = answer_bytes ? answer_line(*answer_bytes) : std::string();
    if (verse && answer_bytes) {
      ++fields_read_;
      if (answer_line(*verse).size() <= kAnswerMax) ++verses_fitting_;
      if (answer.size() > kAnswerMax) ++long_answers_;
    }
    const std::vector<std::vector<std::string>> parts =
        verse ? verse_parts(row, verse_lines(*verse)) : std::vector<std::vector<std::string>>{};
    const std::optional<Answers> answers =
        answer_bytes ? answers_of(row, answer, std::max<std::size_t>(parts.size(), 1)) : std::nullopt;
    if (errors_ != 0 || !answers) return;
    if (parts.size() > 1) {
      ++read_.split_verses;
      read_.split_records += parts.size();
    }
    for (std::size_t k = 0; k < parts.size(); ++k) add_record(row.line, parts[k], answers->of_part(k, parts.size()));
  }

  // The verse's lines as records take them: one record's, or with --split the parts of a
  // longer one; none, reported, when it does not fit.
  std::vector<std::vector<std::string>> verse_parts(const Row& row, const std::vector<std::string>& lines) {
    if (lines.empty()) {
      fault(row.line, "the verse is empty");
      return {};
    }
    if (lines.size() <= kLines) return {lines};
    if (rules_.split) return split_verse(lines);
    ++long_verses_;
    fault(row.line, "the verse takes " + std::to_string(lines.size()) + " lines of at most 60 characters; 5 fit");
    return {};
  }

  // The answers of a card's records: the answer, and, for the parts of a split verse, each
  // part's number after it ("Title 2/3") where that fits in 19 characters.
  struct Answers {
    std::string answer;
    bool numbered = false;
    std::string of_part(std::size_t k, std::size_t parts) const {
      return numbered ? answer + " " + std::to_string(k + 1) + "/" + std::to_string(parts) : answer;
    }
  };

  // An answer longer than 19 characters is reported, or with --cut-answers cut, leaving
  // room for the part's number when the verse is split (a warning says so).
  std::optional<Answers> answers_of(const Row& row, const std::string& answer, std::size_t parts) {
    const std::size_t number = parts > 1 ? 2 + 2 * std::to_string(parts).size() : 0;
    Answers answers{answer, parts > 1 && answer.size() + number <= kAnswerMax};
    if (answer.size() <= kAnswerMax) return answers;
    if (!rules_.cut_answers) {
      fault(row.line, "the answer is " + std::to_string(answer.size()) + " characters long; at most 19");
      return std::nullopt;
    }
    answers.answer = cut_answer(answer, kAnswerMax - number);
    answers.numbered = parts > 1;
    read_.warnings.push_back(
        {row.line, "the answer \"" + utf8_of(answer) + "\" is cut to \"" + utf8_of(answers.answer) + "\""});
    return answers;
  }

  void add_record(int line, const std::vector<std::string>& lines, const std::string& answer) {
    verses::TALVO record;
    std::memset(record.text, ' ', sizeof record.text);
    std::memset(record.verse, 0, sizeof record.verse);
    for (std::size_t k = 0; k < lines.size(); ++k) std::memcpy(record.text[k], lines[k].data(), lines[k].size());
    std::memcpy(record.verse, answer.data(), answer.size());
    take_(record, line);
  }

  CardRules rules_;
  Read& read_;
  std::function<void(const verses::TALVO&, int)> take_;
  int errors_ = 0;
  std::size_t fields_read_ = 0;     // the cards whose verse and answer fields were read
  std::size_t long_answers_ = 0;    // of those, the cards whose answer is too long
  std::size_t verses_fitting_ = 0;  // and those whose verse would fit as an answer
  std::size_t long_verses_ = 0;     // cards whose verse is too long, without --split
  std::size_t extra_rows_ = 0;      // rows with fields after the last column read
  std::size_t single_fields_ = 0;   // rows of one field, short of a column read
};

// ---- The first line: a card, or the columns' names.

// Whether the fields are what a line of the columns' names holds: short words (letters,
// digits and a few signs, at most three words of at most 24 bytes), none empty.
bool short_words(const std::vector<std::string>& fields) {
  constexpr std::size_t kLongestName = 24;
  constexpr std::size_t kMostWords = 3;
  return std::all_of(fields.begin(), fields.end(), [](const std::string& field) {
    const std::string_view name = trimmed(field);
    const bool letter = std::any_of(name.begin(), name.end(), [](char c) {
      return std::isalpha(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80;
    });
    const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
      const unsigned char u = static_cast<unsigned char>(c);
      return std::isalnum(u) || u >= 0x80 || std::strchr(" _-/()", c) != nullptr;
    });
    return letter && plain && name.size() <= kLongestName && words(name) <= kMostWords;
  });
}

// Whether the first row's field in the verse column is a name where the rows after it hold
// verses: a word or two, where most of them (their median) have three words or more.
bool unlike_the_verses(const std::vector<Row>& rows, int verse_column) {
  constexpr std::size_t kNameWords = 2;
  const auto column = static_cast<std::size_t>(verse_column) - 1;
  std::vector<std::size_t> counts;
  for (std::size_t i = 1; i < rows.size(); ++i)
    if (rows[i].error.empty() && column < rows[i].fields.size()) counts.push_back(words(rows[i].fields[column]));
  if (counts.empty() || column >= rows[0].fields.size()) return false;
  std::sort(counts.begin(), counts.end());
  return words(rows[0].fields[column]) <= kNameWords && counts[counts.size() / 2] > kNameWords;
}

// Whether the first row has no more fields than most of the rows after it have (their most
// frequent count): a line of the columns' names names as many as the cards fill, where a
// first card with a separator left unquoted in its verse has more.
bool no_wider_than_the_cards(const std::vector<Row>& rows) {
  std::map<std::size_t, std::size_t> rows_of_count;
  for (std::size_t i = 1; i < rows.size(); ++i)
    if (rows[i].error.empty()) ++rows_of_count[rows[i].fields.size()];
  const auto most = std::max_element(rows_of_count.begin(), rows_of_count.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
  return most != rows_of_count.end() && rows[0].fields.size() <= most->first;
}

// Whether every field starts with a capital letter, as the columns' names mostly do.
bool capitalised(const std::vector<std::string>& fields) {
  return std::all_of(fields.begin(), fields.end(), [](const std::string& field) {
    const std::string_view name = trimmed(field);
    return !name.empty() && std::isupper(static_cast<unsigned char>(name.front()));
  });
}

// The first row as a line of the columns' names as a text shows it.
std::string shown_row(const Row& row, const std::string& separator) {
  std::string shown;
  for (std::size_t i = 0; i < row.fields.size(); ++i) shown += (i == 0 ? "" : separator) + row.fields[i];
  return "\"" + shown + "\"";
}

// Whether the first of `rows` (the first cards of the file, as far as the reader looks
// ahead) names the columns, as `options.header` and the rows themselves say; a note or a
// warning says what was judged where the line's words alone decided it.
bool is_names_line(const std::vector<Row>& rows, const ReadOptions& options, const Header& header,
                   const std::string& separator, Read& read) {
  if (rows.empty() || !header.columns.empty() || !rows[0].error.empty() || options.header == HeaderLine::no)
    return false;
  const Row& first = rows[0];
  if (options.header == HeaderLine::yes || names_columns(first.fields)) return true;
  if (!short_words(first.fields)) return false;
  if (no_wider_than_the_cards(rows) && unlike_the_verses(rows, choose_columns(options, header, {}).verse)) {
    read.notes.push_back("line " + std::to_string(first.line) + ", " + shown_row(first, separator) +
                         ", taken for the columns' names (--no-header reads it as a card)");
    return true;
  }
  if (capitalised(first.fields))
    read.warnings.push_back(
        {first.line, shown_row(first, separator) + " read as a card; if it names the columns, --header leaves it out"});
  return false;
}

// The verse's text and the answer of a record, by which a duplicate is told.
bool same_card(const verses::TALVO& a, const verses::TALVO& b) {
  return std::memcmp(a.text, b.text, sizeof a.text) == 0 && verses::answer_of(a) == verses::answer_of(b);
}

// A hash of the verse's text and the answer of a record, eight bytes at a time.
std::uint64_t card_hash(const verses::TALVO& record) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
  std::uint64_t hash = 0;
  const auto mix = [&](const char* bytes, std::size_t count) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, count);
    hash = (hash ^ word) * kMultiplier;
  };
  const char* text = &record.text[0][0];
  std::size_t at = 0;
  for (; at + 8 <= sizeof record.text; at += 8) mix(text + at, 8);
  mix(text + at, sizeof record.text - at);
  char answer[24] = {};
  std::memcpy(answer, record.verse, ::strnlen(record.verse, kAnswerMax));
  for (std::size_t k = 0; k < sizeof answer; k += 8) mix(answer + k, 8);
  return hash ^ (hash >> 29);
}

// The cards read so far, to find a card with the verse and the answer of one before it: a
// table of the records kept, by a hash of their text (12 bytes a card, the table at most
// half full: 24 MB for a million cards), the records themselves read back where two hashes
// meet.
class Duplicates {
 public:
  explicit Duplicates(std::function<verses::TALVO(std::size_t)> kept) : kept_(std::move(kept)) {}

  // The line of the first card with the verse and answer of `record`; 0 for none, and then
  // `record` is known from now on as the kept record `index`, of `line`.
  int first_line(const verses::TALVO& record, std::size_t index, int line) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    const auto hash = static_cast<std::uint32_t>(card_hash(record) >> 32);
    std::size_t slot = hash & (slots_.size() - 1);
    for (; slots_[slot].line != 0; slot = (slot + 1) & (slots_.size() - 1)) {
      if (slots_[slot].hash == hash && same_card(kept_(slots_[slot].index), record)) return slots_[slot].line;
    }
    slots_[slot] = {hash, static_cast<std::uint32_t>(index), line};
    ++used_;
    return 0;
  }

 private:
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t index = 0;
    int line = 0;  // 0: an empty slot (lines count from 1)
  };

  void grow() {
    std::vector<Slot> old(std::max<std::size_t>(64, 2 * slots_.size()));
    old.swap(slots_);
    for (const Slot& s : old) {
      if (s.line == 0) continue;
      std::size_t slot = s.hash & (slots_.size() - 1);
      while (slots_[slot].line != 0) slot = (slot + 1) & (slots_.size() - 1);
      slots_[slot] = s;
    }
  }

  std::function<verses::TALVO(std::size_t)> kept_;
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

// ---- Writing.

std::string_view text_line(const verses::TALVO& record, std::size_t k) {
  return without_trailing_blanks(std::string_view(record.text[k], kLineWidth));
}

// The number of the verse's lines up to its last one that is not blank.
std::size_t written_lines(const verses::TALVO& record) {
  std::size_t lines = kLines;
  while (lines > 0 && text_line(record, lines - 1).empty()) --lines;
  return lines;
}

// The answer field as a view: up to the NUL, at most 19 characters.
std::string_view answer_field(const verses::TALVO& record) {
  return {record.verse, ::strnlen(record.verse, kAnswerMax)};
}

// Whether a byte is written in HTML as itself: printable ASCII that is no markup.
bool html_plain(char c) { return c >= 0x20 && c < 0x7F && c != '&' && c != '<' && c != '>' && c != '"'; }

void append_html_escaped(std::string& html, std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t end = i;
    while (end < bytes.size() && html_plain(bytes[end])) ++end;
    html.append(bytes.substr(i, end - i));
    if (end == bytes.size()) break;
    switch (bytes[end]) {
      case '&': html += "&amp;"; break;
      case '<': html += "&lt;"; break;
      case '>': html += "&gt;"; break;
      case '"': html += "&quot;"; break;
      default: pc::cp437::append_utf8(html, static_cast<std::uint8_t>(bytes[end]));
    }
    i = end + 1;
  }
}

// Appends the verse's lines up to its last one that is not blank, each written by `write`,
// joined by `line_break`.
void append_joined_lines(std::string& text, const verses::TALVO& record, std::string_view line_break,
                         void (*write)(std::string&, std::string_view)) {
  const std::size_t lines = written_lines(record);
  for (std::size_t k = 0; k < lines; ++k) {
    if (k != 0) text.append(line_break);
    write(text, text_line(record, k));
  }
}

// Appends a CSV field that `write` makes, quoted as RFC 4180 says when it holds a comma, a
// quote or a line end.
template <typename Write>
void append_csv_field(std::string& text, const Write& write) {
  const std::size_t start = text.size();
  write(text);
  if (text.find_first_of(",\"\r\n", start) == std::string::npos) return;
  text.insert(start, 1, '"');
  for (std::size_t quote = text.find('"', start + 1); quote != std::string::npos; quote = text.find('"', quote + 2))
    text.insert(quote, 1, '"');
  text.push_back('"');
}

}  // namespace

std::optional<std::string> separator_named(std::string_view name) {
  static constexpr std::pair<std::string_view, char> kNames[] = {
      {"tab", '\t'}, {"comma", ','}, {"semicolon", ';'}, {"space", ' '}, {"pipe", '|'}, {"colon", ':'}, {"\\t", '\t'},
  };
  const std::string folded = lower(name);
  for (const auto& [n, c] : kNames) {
    if (folded == n) return std::string(1, c);
  }
  const auto separates = [](char ch) {
    const unsigned char c = static_cast<unsigned char>(ch);
    return c == '\t' || c == ' ' || c >= 0x80 || (std::ispunct(c) && c != '"');
  };
  if (name.empty() || !std::all_of(name.begin(), name.end(), separates)) return std::nullopt;
  return std::string(name);
}

std::string detect_separator(std::string_view text, const std::string& fallback, bool quoted) {
  constexpr int kRowsLooked = 20;
  static constexpr std::string_view kCandidates[] = {"\t", ",", ";", "|"};
  std::string best = fallback;
  std::size_t best_rows = 0;
  const auto look = [&](const std::string& separator) {
    RowReader rows(text, 0, 1, separator, quoted);
    std::map<std::size_t, std::size_t> rows_of_count;
    Row row;
    for (int looked = 0; looked < kRowsLooked && rows.next(row);) {
      if (row.error.empty() && is_blank_row(row)) continue;
      ++looked;
      if (row.error.empty() && row.fields.size() >= 2) ++rows_of_count[row.fields.size()];
    }
    for (const auto& [count, n] : rows_of_count) {
      if (n > best_rows) {
        best = separator;
        best_rows = n;
      }
    }
  };
  look(fallback);
  for (const std::string_view candidate : kCandidates)
    if (candidate != fallback) look(std::string(candidate));
  return best;
}

// The state of a Reader between the pieces of its text.
class Reader::Cards {
 public:
  Cards(const ReadOptions& options, Take take, Earlier earlier)
      : options_(options),
        take_(std::move(take)),
        duplicates_([earlier = std::move(earlier)](std::size_t k) { return earlier(k); }) {}

  void add(std::string_view piece) {
    text_.append(piece);
    read_what_is_whole();
  }

  Read finish() {
    whole_ = true;
    read_what_is_whole();
    if (cards_) cards_->finish();
    if (result_.duplicates != 0 && !options_.skip_duplicates)
      result_.notes.push_back("--skip-duplicates leaves out a card with the verse and answer of a card before it");
    std::stable_sort(result_.warnings.begin(), result_.warnings.end(),
                     [](const verse_text::Error& a, const verse_text::Error& b) { return a.line < b.line; });
    return std::move(result_);
  }

 private:
  enum class Part { headers, first_rows, rows };
  static constexpr std::size_t kRowsAhead = 20;  // the first cards, held to judge the first line

  void read_what_is_whole() {
    if (part_ == Part::headers && read_headers()) part_ = Part::first_rows;
    if (part_ == Part::first_rows && first_rows_whole()) {
      start_cards();
      part_ = Part::rows;
    }
    if (part_ == Part::rows) read_rows();
  }

  // The byte order mark and the header lines ("#..."); true once they are all read.
  bool read_headers() {
    if (line_ == 1 && pos_ == 0) {
      if (!whole_ && text_.size() < 3 && std::string_view("\xEF\xBB\xBF").starts_with(text_)) return false;
      if (std::string_view(text_).starts_with("\xEF\xBB\xBF")) pos_ = 3;
    }
    const std::string_view text(text_);
    while (pos_ < text.size() && text[pos_] == '#') {
      std::size_t end = pos_;
      while (end < text.size() && line_end_at(text, end) == 0) ++end;
      // The line's end, and a CR's LF, may be in the next piece.
      if (!whole_ && (end >= text.size() || (text[end] == '\r' && end + 1 >= text.size()))) return false;
      std::string why;
      if (!read_header_line(text.substr(pos_, end - pos_), header_, why)) {
        result_.errors.push_back({line_, why});
        result_.bad_header = true;
      }
      pos_ = end + line_end_at(text, end);
      ++line_;
    }
    return whole_ || pos_ < text.size();
  }

  // The separators the first rows may be read with: the one given, or those the search for
  // the file's own tries.
  std::vector<std::string> separators_tried() const {
    const std::string given = !options_.separator.empty() ? options_.separator : header_.separator.value_or("");
    if (!given.empty()) return {given};
    return {form_separator(), "\t", ",", ";", "|"};
  }

  std::string form_separator() const { return options_.form == Form::csv ? "," : "\t"; }
  bool quoted() const { return options_.form == Form::csv || header_.flashcard_export; }

  // Whether the first rows are all in the text read so far, with every separator they may be
  // read with: the same rows then give the same separator and the same first line as the
  // whole text would.
  bool first_rows_whole() const {
    if (whole_) return true;
    for (const std::string& separator : separators_tried()) {
      RowReader rows(text_, pos_, line_, separator, quoted(), false);
      Row row;
      std::size_t counted = 0;
      while (counted < kRowsAhead && rows.next(row))
        if (!row.error.empty() || !is_blank_row(row)) ++counted;
      if (counted < kRowsAhead) return false;
    }
    return true;
  }

  void start_cards() {
    const std::string_view text(text_);
    separator_ = !options_.separator.empty() ? options_.separator : header_.separator.value_or("");
    if (separator_.empty()) {
      separator_ = detect_separator(text.substr(pos_), form_separator(), quoted());
      if (separator_ != form_separator())
        result_.notes.push_back("fields separated by " + separator_shown(separator_) +
                                ", as the first lines have them (--separator says otherwise)");
    }
    std::vector<std::string> names;
    if (!header_.columns.empty()) names = split(header_.columns, separator_);
    RowReader rows(text, pos_, line_, separator_, quoted(), whole_);
    std::vector<Row> ahead;
    Row row;
    while (ahead.size() < kRowsAhead && rows.next(row))
      if (!row.error.empty() || !is_blank_row(row)) ahead.push_back(row);
    pos_ = rows.position();
    line_ = rows.line();
    result_.header_line = is_names_line(ahead, options_, header_, separator_, result_);
    if (result_.header_line) names = ahead.front().fields;

    CardRules rules;
    rules.columns = choose_columns(options_, header_, names);
    rules.html = options_.html || header_.html.value_or(false);
    rules.separator = separator_;
    // The columns that hold something read, or that the file names: a row has no more.
    rules.last_column = std::max({rules.columns.verse, rules.columns.answer, static_cast<int>(names.size())});
    for (const int meta : header_.meta) rules.last_column = std::max(rules.last_column, meta);
    rules.extra_wanted = options_.ignore_extra;
    rules.split = options_.split;
    rules.cut_answers = options_.cut_answers;
    cards_.emplace(rules, result_, [this](const verses::TALVO& record, int line) { keep(record, line); });
    for (std::size_t i = result_.header_line ? 1 : 0; i < ahead.size(); ++i) cards_->read_card(ahead[i]);
  }

  void read_rows() {
    RowReader rows(text_, pos_, line_, separator_, quoted(), whole_);
    Row row;
    while (rows.next(row))
      if (!row.error.empty() || !is_blank_row(row)) cards_->read_card(row);
    // What is read goes; what is left is the start of the next row.
    text_.erase(0, rows.position());
    pos_ = 0;
    line_ = rows.line();
  }

  // A record read: reported when its card has the verse and answer of one before, and left
  // out when asked; else handed on.
  void keep(const verses::TALVO& record, int line) {
    if (const int first = duplicates_.first_line(record, kept_, line); first != 0) {
      ++result_.duplicates;
      result_.warnings.push_back({line, "the same verse and answer as line " + std::to_string(first) +
                                            (options_.skip_duplicates ? "; left out" : "")});
      if (options_.skip_duplicates) return;
    }
    take_(record, line);
    ++kept_;
  }

  ReadOptions options_;
  Take take_;
  Read result_;
  Duplicates duplicates_;
  std::string text_;  // the text not read yet, from the start of a row
  std::size_t pos_ = 0;
  int line_ = 1;
  bool whole_ = false;
  Part part_ = Part::headers;
  Header header_;
  std::string separator_;
  std::optional<CardReader> cards_;
  std::size_t kept_ = 0;  // the records handed on
};

Reader::Reader(const ReadOptions& options, Take take, Earlier earlier)
    : cards_(std::make_unique<Cards>(options, std::move(take), std::move(earlier))) {}

Reader::~Reader() = default;

void Reader::add(std::string_view piece) { cards_->add(piece); }

Read Reader::finish() { return cards_->finish(); }

Read read(std::string_view text, const ReadOptions& options) {
  Read read;
  Reader reader(
      options,
      [&](const verses::TALVO& record, int line) {
        read.records.push_back(record);
        read.record_lines.push_back(line);
      },
      [&](std::size_t k) { return read.records[k]; });
  reader.add(text);
  Read result = reader.finish();
  result.records = std::move(read.records);
  result.record_lines = std::move(read.record_lines);
  return result;
}

std::string tsv_heading() { return "#separator:tab\n#html:true\n#columns:Verse\tAnswer\n"; }

void append_tsv(std::string& text, const verses::TALVO& record) {
  const std::size_t start = text.size();
  append_joined_lines(text, record, "<br>", append_html_escaped);
  // A line that starts with '#' at the top would be read as a header line.
  if (text.size() > start && text[start] == '#') text.replace(start, 1, "&#35;");
  text += '\t';
  append_html_escaped(text, answer_field(record));
  text += '\n';
}

std::string to_tsv(const std::vector<verses::TALVO>& records) {
  std::string text = tsv_heading();
  for (const verses::TALVO& record : records) append_tsv(text, record);
  return text;
}

std::string csv_heading(bool bom) { return bom ? "\xEF\xBB\xBFverse,answer\r\n" : "verse,answer\r\n"; }

void append_csv(std::string& text, const verses::TALVO& record) {
  append_csv_field(text, [&](std::string& field) { append_joined_lines(field, record, "\n", append_utf8_of); });
  text += ',';
  append_csv_field(text, [&](std::string& field) { append_utf8_of(field, answer_field(record)); });
  text += "\r\n";
}

std::string to_csv(const std::vector<verses::TALVO>& records, bool bom) {
  std::string text = csv_heading(bom);
  for (const verses::TALVO& record : records) append_csv(text, record);
  return text;
}

namespace {

// Whether the bytes hold one that no text gives back: a control code (0 to 31, 127) or 255;
// 16 of them tested at once in the processor's vector registers.
bool holds_lost_byte(std::string_view bytes) {
  typedef unsigned char Block __attribute__((vector_size(16)));
  Block lost{};
  std::size_t at = 0;
  for (; at + sizeof(Block) <= bytes.size(); at += sizeof(Block)) {
    Block block;
    std::memcpy(&block, bytes.data() + at, sizeof block);
    lost |= static_cast<Block>((block < 0x20) | (block == 0x7F) | (block == 0xFF));
  }
  std::uint64_t words[2];
  std::memcpy(words, &lost, sizeof words);
  bool found = (words[0] | words[1]) != 0;
  for (; at < bytes.size(); ++at) {
    const auto c = static_cast<unsigned char>(bytes[at]);
    found = found || c < 0x20 || c == 0x7F || c == 0xFF;
  }
  return found;
}

}  // namespace

bool survives_cards(const verses::TALVO& record) {
  const std::string_view answer = answer_field(record);
  return written_lines(record) != 0 && !answer.ends_with(' ') &&
         !holds_lost_byte(std::string_view(&record.text[0][0], sizeof record.text)) && !holds_lost_byte(answer);
}

}  // namespace deck
